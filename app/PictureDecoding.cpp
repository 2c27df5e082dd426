/*
 * Turns one picture's bytes into a reply for the loader. A JPEG goes straight to WriteJpegReply;
 * any other format is decoded by Decode into a QImage, brought into a reply layout and written. A
 * decoder failure or an allocation failure becomes an invalid or out-of-memory error reply. The
 * kNames table gives each format a name for the helper's argument and a number for the decoding
 * server, both found by linear search.
 */
#include "PictureDecoding.h"

#include "Errors.h"
#include "IconDecoder.h"
#include "JpegDecoder.h"
#include "PictureReply.h"

#include <QBuffer>
#include <QImageReader>

#include <new>

namespace {

// The one table of known formats: FormatName, FormatFromName and FormatFromNumber all search it,
// so a format left out here has neither a name nor a number.
constexpr struct {
    PictureFormat format;
    const char* name;
} kNames[] = {
    {PictureFormat::Jpeg, "jpeg"},
    {PictureFormat::Icon, "icon"},
    {PictureFormat::Wmf, "wmf"},
    {PictureFormat::Emf, "emf"},
};

QImage Decode(PictureFormat format, const QByteArray& bytes,
              const std::function<void(const MetafileSvg&)>& beforeRender) {
    switch (format) {
    case PictureFormat::Jpeg: break;  // written by WriteJpegReply, without a QImage
    case PictureFormat::Icon: return DecodeIcon(bytes);
    case PictureFormat::Wmf:
    case PictureFormat::Emf: {
        // A metafile is first turned into SVG, which beforeRender may inspect before it is drawn.
        const MetafileSvg svg = format == PictureFormat::Wmf ? WmfToSvg(bytes) : EmfToSvg(bytes);
        if (beforeRender) beforeRender(svg);
        return RenderMetafileSvg(svg);
    }
    }
    // Reached by Jpeg and by any value outside the enum; DecodeToReply handles Jpeg before it
    // calls Decode, so from there this is never reached for it.
    throw InvalidGraphicError("unknown picture format");
}

}  // namespace

const char* FormatName(PictureFormat format) {
    for (const auto& entry : kNames)
        if (entry.format == format) return entry.name;
    return "";
}

std::optional<PictureFormat> FormatFromName(std::string_view name) {
    for (const auto& entry : kNames)
        if (name == entry.name) return entry.format;
    return std::nullopt;
}

void PrepareDecoders() {
    QBuffer nothing;
    nothing.open(QIODevice::ReadOnly);
    QImageReader reader(&nothing, "ico");
    // canRead on the empty buffer makes the reader look up its handler for "ico", which is the
    // loading wanted; its answer is ignored, as there are no bytes to judge.
    reader.canRead();
}

// These are the enum's own values (Jpeg 0, Icon 1, Wmf 2, Emf 3), and FormatFromNumber accepts
// exactly these.
uint8_t FormatNumber(PictureFormat format) { return static_cast<uint8_t>(format); }

std::optional<PictureFormat> FormatFromNumber(uint8_t number) {
    for (const auto& entry : kNames)
        if (number == FormatNumber(entry.format)) return entry.format;
    return std::nullopt;
}

bool DecodeToReply(PictureFormat format, const QByteArray& bytes,
                   const std::function<bool(const char*, size_t)>& write,
                   const std::function<void(const MetafileSvg&)>& beforeRender) {
    // The same code as the JPEG helper's, so that the fuzz target and this helper run it too.
    if (format == PictureFormat::Jpeg)
        return WriteJpegReply(reinterpret_cast<const unsigned char*>(bytes.constData()),
                              static_cast<size_t>(bytes.size()), write);
    // Each catch below sets status. Other exceptions leave the function, and a failed write inside
    // WritePictureReply returns false without an error reply.
    ReplyStatus status = ReplyStatus::Invalid;
    try {
        const QImage decoded = Decode(format, bytes, beforeRender);
        const QImage image = InReplyLayout(decoded);
        // A picture that could not be converted to a reply layout is out of memory.
        if (image.isNull() && !decoded.isNull()) throw OutOfMemoryError();
        return WritePictureReply(image, write);
    } catch (const InvalidGraphicError&) {
        status = ReplyStatus::Invalid;
    } catch (const OutOfMemoryError&) {
        status = ReplyStatus::OutOfMemory;
    } catch (const std::bad_alloc&) {
        status = ReplyStatus::OutOfMemory;
    }
    return WriteErrorReply(status, 0, write);
}
