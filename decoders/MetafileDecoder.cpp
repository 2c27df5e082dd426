#include "MetafileDecoder.h"

#include "Errors.h"
#include "PictureLimits.h"

#include <QPainter>
#include <QRectF>
#include <QSize>
#include <QSvgRenderer>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>

namespace {

constexpr const char* kInvalidMetafile = kInvalidMetafileText;
// Metafile sizes are stated for a device of this many dots per inch, as on the screen.
constexpr int64_t kScreenDpi = 96;

uint32_t Read32(const QByteArray& bytes, qsizetype at) {
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + at;
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
int32_t ReadInt32(const QByteArray& bytes, qsizetype at) {
    return static_cast<int32_t>(Read32(bytes, at));
}
uint16_t Read16(const QByteArray& bytes, qsizetype at) {
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + at;
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Draws SVG text scaled to `size` on a transparent picture of that size.
QImage RenderSvg(const QByteArray& svg, QSize size) {
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) throw InvalidGraphicError(kInvalidMetafile);
    CheckPictureSize(size.width(), size.height());
    if (size.isEmpty()) return QImage();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) throw OutOfMemoryError();
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, size.width(), size.height()));
    return image;
}

// --- EMF ---------------------------------------------------------------------------------

constexpr uint32_t kEmrHeader = 1;
constexpr uint32_t kEmrEof = 14;
constexpr uint32_t kEmrComment = 70;
constexpr uint32_t kEmfSignature = 0x464D4520;   // " EMF"
constexpr uint32_t kEmfPlusSignature = 0x2B464D45;  // "EMF+"
constexpr qsizetype kEmfMinHeader = 88;
constexpr qsizetype kEmfPlusRecordHeader = 12;
// How far the frame and the bounds of the drawing may disagree on an axis before the file is
// refused: a factor for frames drawn with margins, and a few pixels for rounding.
constexpr int64_t kFrameBoundsFactor = 4;
constexpr int64_t kFrameBoundsSlack = 8;

[[noreturn]] void Invalid() { throw InvalidGraphicError(kInvalidMetafile); }

// The description (nDescription UTF-16 characters at offDescription) must lie inside the
// header record, after its fixed part. The converter reads it without looking, and reads a
// character even when there are none, so an offset with no characters must be 0 or leave
// room for one.
bool DescriptionInsideHeader(const QByteArray& bytes) {
    const uint64_t headerSize = Read32(bytes, 4);
    const uint64_t count = Read32(bytes, 60), offset = Read32(bytes, 64);
    if (count == 0 && offset == 0) return true;
    return offset >= static_cast<uint64_t>(kEmfMinHeader) &&
           offset + 2 * std::max<uint64_t>(count, 1) <= headerSize;
}

// A comment's data (cbData bytes after its 12 bytes of record header) must lie inside the
// record; an EMF+ comment's records (Size bytes each, DataSize of them data) inside the data.
bool CommentInsideRecord(const QByteArray& bytes, qsizetype at, uint32_t length) {
    if (length < 12) return false;
    const uint32_t dataSize = Read32(bytes, at + 8);
    if (dataSize > length - 12) return false;
    if (dataSize < 4 || Read32(bytes, at + 12) != kEmfPlusSignature) return true;
    qsizetype plus = at + 16;
    const qsizetype end = at + 12 + dataSize;
    while (plus < end) {
        if (end - plus < kEmfPlusRecordHeader) return false;
        const uint32_t size = Read32(bytes, plus + 4), plusData = Read32(bytes, plus + 8);
        if (size < kEmfPlusRecordHeader || size > static_cast<uint64_t>(end - plus) ||
            plusData > size - kEmfPlusRecordHeader)
            return false;
        plus += size;
    }
    return true;
}

// The header says what the file is; the records must chain, each inside the file, up to an
// end-of-file record. This keeps truncated and foreign files away from the converter.
bool IsWellFormedEmf(const QByteArray& bytes) {
    const qsizetype size = bytes.size();
    if (size < kEmfMinHeader || Read32(bytes, 0) != kEmrHeader ||
        Read32(bytes, 40) != kEmfSignature || Read32(bytes, 4) < kEmfMinHeader)
        return false;
    qsizetype at = 0;
    while (size - at >= 8) {
        const uint32_t type = Read32(bytes, at);
        const uint32_t length = Read32(bytes, at + 4);
        if (length < 8 || length % 4 != 0 || length > static_cast<uint64_t>(size - at))
            return false;
        if (type == kEmrComment && !CommentInsideRecord(bytes, at, length)) return false;
        if (type == kEmrEof) return true;
        at += length;
    }
    return false;
}

// The converter draws the bounds (the drawing's extent in the reference device's pixels) and
// we show that at the frame's size. When the two disagree by far on an axis, the drawing
// would be stretched many times over, which is no picture the file means and can keep the
// renderer busy for minutes. Files whose frame or bounds are empty are left alone.
bool FrameAgreesWithBounds(const QByteArray& bytes) {
    const int64_t boundsWidth = int64_t{ReadInt32(bytes, 16)} - ReadInt32(bytes, 8);
    const int64_t boundsHeight = int64_t{ReadInt32(bytes, 20)} - ReadInt32(bytes, 12);
    const int64_t frameWidth = int64_t{ReadInt32(bytes, 32)} - ReadInt32(bytes, 24);
    const int64_t frameHeight = int64_t{ReadInt32(bytes, 36)} - ReadInt32(bytes, 28);
    if (boundsWidth <= 0 || boundsHeight <= 0 || frameWidth <= 0 || frameHeight <= 0) return true;
    // The reference device's pixels and millimetres; 96 dots per inch when they are missing.
    int64_t devicePixelsX = ReadInt32(bytes, 72), devicePixelsY = ReadInt32(bytes, 76);
    int64_t deviceMmX = ReadInt32(bytes, 80), deviceMmY = ReadInt32(bytes, 84);
    if (devicePixelsX <= 0 || devicePixelsY <= 0 || deviceMmX <= 0 || deviceMmY <= 0) {
        devicePixelsX = devicePixelsY = kScreenDpi * 10;
        deviceMmX = deviceMmY = 254;
    }
    const auto agree = [](int64_t frameHundredthsMm, int64_t pixels, int64_t mm, int64_t bounds) {
        // The frame in the device's pixels, compared without division.
        const __int128 frame = static_cast<__int128>(frameHundredthsMm) * pixels;
        const __int128 unit = static_cast<__int128>(mm) * 100;
        return frame <= (kFrameBoundsFactor * bounds + kFrameBoundsSlack) * unit &&
               bounds * unit <= kFrameBoundsFactor * frame + kFrameBoundsSlack * unit;
    };
    return agree(frameWidth, devicePixelsX, deviceMmX, boundsWidth) &&
           agree(frameHeight, devicePixelsY, deviceMmY, boundsHeight);
}

// The frame (hundredths of a millimetre) at 96 dots per inch, rounded; the bounds (device
// pixels, both edges inclusive) when the frame is empty.
QSize EmfOwnSize(const QByteArray& bytes) {
    const int64_t frameWidth = int64_t{ReadInt32(bytes, 32)} - ReadInt32(bytes, 24);
    const int64_t frameHeight = int64_t{ReadInt32(bytes, 36)} - ReadInt32(bytes, 28);
    if (frameWidth > 0 && frameHeight > 0) {
        const int64_t w = (frameWidth * kScreenDpi + 1270) / 2540;
        const int64_t h = (frameHeight * kScreenDpi + 1270) / 2540;
        CheckPictureSize(w, h);
        return QSize(static_cast<int>(w), static_cast<int>(h));
    }
    const int64_t w = int64_t{ReadInt32(bytes, 16)} - ReadInt32(bytes, 8) + 1;
    const int64_t h = int64_t{ReadInt32(bytes, 20)} - ReadInt32(bytes, 12) + 1;
    if (w <= 0 || h <= 0) return QSize(0, 0);
    CheckPictureSize(w, h);
    return QSize(static_cast<int>(w), static_cast<int>(h));
}

// --- WMF ---------------------------------------------------------------------------------

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr qsizetype kPlaceableHeader = 22;
constexpr qsizetype kWmfHeader = 18;

// A placeable header (optional) followed by the metafile header: type 1 or 2, 9 words, and a
// largest record (in 16-bit words) that fits in the file. libwmf reserves room for the largest
// record before it reads one, so a few bytes could otherwise ask for gigabytes.
bool HasWmfHeader(const QByteArray& bytes) {
    qsizetype at = 0;
    if (bytes.size() >= 4 && Read32(bytes, 0) == kPlaceableKey) at = kPlaceableHeader;
    if (bytes.size() - at < kWmfHeader) return false;
    const uint16_t type = Read16(bytes, at);
    const uint64_t largestRecordBytes = uint64_t{Read32(bytes, at + 12)} * 2;
    return (type == 1 || type == 2) && Read16(bytes, at + 2) == 9 &&
           largestRecordBytes <= static_cast<uint64_t>(bytes.size() - at);
}

// Owns one libwmf session for the SVG device and ends it on every path.
class WmfSession {
public:
    WmfSession() {
        wmfAPI_Options options{};
        options.function = wmf_svg_function;
        const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL |
                                    WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
        if (wmf_api_create(&api_, flags, &options) != wmf_E_None) {
            if (api_) wmf_api_destroy(api_);
            throw InvalidGraphicError(kInvalidMetafile);
        }
    }
    ~WmfSession() {
        if (opened_) wmf_mem_close(api_);
        wmf_api_destroy(api_);
    }
    WmfSession(const WmfSession&) = delete;
    WmfSession& operator=(const WmfSession&) = delete;

    struct Converted {
        QByteArray svg;
        QSize ownSize;
    };

    // Converts the metafile to SVG and gives its own size; throws on any library error.
    Converted ToSvg(QByteArray& bytes) {
        Check(wmf_mem_open(api_, reinterpret_cast<unsigned char*>(bytes.data()),
                           static_cast<long>(bytes.size())));
        opened_ = true;
        wmfD_Rect box{};
        Check(wmf_scan(api_, 0, &box));
        unsigned int width = 0, height = 0;
        Check(wmf_display_size(api_, &width, &height, kScreenDpi, kScreenDpi));
        CheckPictureSize(width, height);

        wmf_svg_t* device = WMF_SVG_GetData(api_);
        device->out = wmf_stream_create(api_, nullptr);  // nullptr: write to memory
        if (!device->out) throw InvalidGraphicError(kInvalidMetafile);
        static char description[] = "";
        device->Description = description;
        device->bbox = box;
        device->width = width;
        device->height = height;
        device->flags |= WMF_SVG_INLINE_IMAGES;  // never write picture files beside us
        const wmf_error_t played = wmf_play(api_, 0, &box);
        char* text = nullptr;
        unsigned long length = 0;
        wmf_stream_destroy(api_, device->out, &text, &length);
        device->out = nullptr;
        Check(played);
        // The text belongs to the session's allocator, which frees it with the session.
        return {QByteArray(text ? text : "", text ? static_cast<qsizetype>(length) : 0),
                QSize(static_cast<int>(width), static_cast<int>(height))};
    }

private:
    void Check(wmf_error_t error) const {
        if (error != wmf_E_None || api_->err != wmf_E_None)
            throw InvalidGraphicError(kInvalidMetafile);
    }

    wmfAPI* api_ = nullptr;
    bool opened_ = false;
};

}  // namespace

void CheckWmf(const QByteArray& bytes) {
    if (!HasWmfHeader(bytes)) Invalid();
}

QSize CheckEmf(const QByteArray& bytes) {
    if (!IsWellFormedEmf(bytes) || !DescriptionInsideHeader(bytes) || !FrameAgreesWithBounds(bytes))
        Invalid();
    return EmfOwnSize(bytes);
}

MetafileSvg WmfToSvg(const QByteArray& bytes) {
    CheckWmf(bytes);
    QByteArray data(bytes);  // libwmf wants writable memory
    const WmfSession::Converted converted = WmfSession().ToSvg(data);
    return {converted.svg, converted.ownSize};
}

MetafileSvg EmfToSvg(const QByteArray& bytes) {
    const QSize ownSize = CheckEmf(bytes);
    QByteArray data(bytes);  // the converter wants writable memory
    static char noNamespace[] = "";
    generatorOptions options{};
    options.nameSpace = noNamespace;
    options.svgDelimiter = true;  // a whole document, with its <svg> element
    options.emfplus = true;
    char* text = nullptr;
    size_t length = 0;
    const int converted = emf2svg(data.data(), static_cast<size_t>(data.size()), &text, &length,
                                  &options);
    const QByteArray svg(text ? text : "", text ? static_cast<qsizetype>(length) : 0);
    std::free(text);
    if (!converted) Invalid();
    return {svg, ownSize};
}

QImage RenderMetafileSvg(const MetafileSvg& metafile) {
    return RenderSvg(metafile.svg, metafile.ownSize);
}

QImage RenderWmf(const QByteArray& bytes) { return RenderMetafileSvg(WmfToSvg(bytes)); }

QImage RenderEmf(const QByteArray& bytes) { return RenderMetafileSvg(EmfToSvg(bytes)); }
