#include "Picture.h"

#include "ChildRun.h"
#include "HelperDecoding.h"
#include "Errors.h"
#include "InputFile.h"

#include <QFile>

#include <algorithm>
#include <cstdint>

namespace {

// How a registered extension's files are read.
enum class Format { Wmf, Emf, Icon, Bmp, Jpeg };

struct KindEntry {
    const char* extension;  // lower case, without the dot
    const char* description;
    Format format;
};

constexpr KindEntry kBuiltInKinds[] = {
    {"wmf", "Metafiles", Format::Wmf},
    {"emf", "Enhanced Metafiles", Format::Emf},
    {"ico", "Icons", Format::Icon},
    {"bmp", "Bitmaps", Format::Bmp},
};
constexpr KindEntry kJpegKinds[] = {
    {"jpeg", "JPEG Image File", Format::Jpeg},
    {"jpg", "JPEG Image File", Format::Jpeg},
};

// The kinds known to the loader, in registration order. Used on the UI thread only.
std::vector<KindEntry>& Registry() {
    static std::vector<KindEntry> kinds(std::begin(kBuiltInKinds), std::end(kBuiltInKinds));
    return kinds;
}

// The text after the last dot of the file name (not of a folder), as written; "" if none.
std::string ExtensionOf(const std::string& path) {
    const size_t nameStart = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (nameStart != std::string::npos && dot < nameStart)) return {};
    return path.substr(dot + 1);
}

bool SameIgnoringAsciiCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return i == a.size() && b[i] == '\0';
}

// The format registered for the extension; UnknownExtensionError names it as written.
Format FormatFor(const std::string& extension) {
    for (const KindEntry& entry : Registry())
        if (SameIgnoringAsciiCase(extension, entry.extension)) return entry.format;
    throw UnknownExtensionError(extension);
}

TPicture::Kind KindOf(Format format) {
    switch (format) {
    case Format::Wmf:
    case Format::Emf: return TPicture::Kind::Metafile;
    case Format::Icon: return TPicture::Kind::Icon;
    case Format::Bmp: return TPicture::Kind::Bitmap;
    case Format::Jpeg: return TPicture::Kind::Jpeg;
    }
    return TPicture::Kind::None;
}

// The largest JPEG, icon or metafile file handed to a helper; a larger one is refused from its
// length, unread.
constexpr uint64_t kMaxPictureFileBytes = uint64_t{1} << 30;

// The bytes of a picture built into the program (a path that starts with ":/").
bool IsResource(const std::string& path) { return path.rfind(":/", 0) == 0; }

QByteArray ReadResource(const std::string& path) {
    QFile resource(QString::fromStdString(path));
    if (!resource.open(QIODevice::ReadOnly)) throw FileOpenError(path);
    return resource.readAll();
}

PictureFormat HelperFormat(Format format) {
    switch (format) {
    case Format::Jpeg: return PictureFormat::Jpeg;
    case Format::Icon: return PictureFormat::Icon;
    case Format::Wmf: return PictureFormat::Wmf;
    case Format::Bmp:
    case Format::Emf: break;
    }
    return PictureFormat::Emf;
}

}  // namespace

// One loaded picture: a bitmap, or for every other kind its image at its own size.
struct TPicture::Content {
    TBitmap bitmap;
    QImage image;
};

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

// A load between its two steps: the picture read so far, or the open file still to decode.
struct PictureLoad::State {
    Format format = Format::Bmp;
    std::unique_ptr<TPicture::Content> content;  // the picture once it is read
    // The file a helper decodes: a file on disk, handed on open and never read here, or the
    // bytes of a picture built into the program.
    std::unique_ptr<InputFile> file;
    Descriptor resource;
};

PictureLoad::PictureLoad(const std::string& path) : state_(std::make_unique<State>()) {
    State& state = *state_;
    state.format = FormatFor(ExtensionOf(path));
    if (state.format == Format::Bmp) {
        auto fresh = std::make_unique<TPicture::Content>();
        if (IsResource(path)) {
            const QByteArray bytes = ReadResource(path);
            fresh->bitmap.LoadFromMemory(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                         static_cast<size_t>(bytes.size()));
        } else {
            fresh->bitmap.LoadFromFile(path);
        }
        state.content = std::move(fresh);
        return;
    }
    // The other kinds go through libraries that were not written for hostile files: each is
    // decoded in a helper process of its own, under limits. FileOpenError when the file cannot
    // be opened or is no regular file, OutOfMemoryError when it is larger than any picture we
    // accept.
    if (IsResource(path)) {
        state.resource = MemoryFile(ReadResource(path));
        return;
    }
    state.file = std::make_unique<InputFile>(path);
    if (state.file->Size() > kMaxPictureFileBytes) throw OutOfMemoryError();
}

PictureLoad::~PictureLoad() = default;
PictureLoad::PictureLoad(PictureLoad&&) noexcept = default;
PictureLoad& PictureLoad::operator=(PictureLoad&&) noexcept = default;

bool PictureLoad::NeedsDecoding() const { return state_ && !state_->content; }

void PictureLoad::Decode(const DecodeCancel* cancel) {
    if (!NeedsDecoding()) return;
    State& state = *state_;
    const int fd = state.file ? state.file->Handle() : state.resource.get();
    auto fresh = std::make_unique<TPicture::Content>();
    fresh->image = DecodeInHelper(HelperFormat(state.format), fd, cancel);
    state.content = std::move(fresh);
    state.file.reset();
    state.resource.Close();
}

void TPicture::LoadFromFile(const std::string& path) {
    PictureLoad load(path);
    load.Decode();
    Take(load);
}

void TPicture::Take(PictureLoad& load) {
    if (!load.state_ || !load.state_->content) return;
    content_ = std::move(load.state_->content);
    kind_ = KindOf(load.state_->format);
}

TBitmap& TPicture::Bitmap() {
    if (kind_ != Kind::Bitmap || !content_) {
        content_ = std::make_unique<Content>();
        kind_ = Kind::Bitmap;
    }
    return content_->bitmap;
}

QSize TPicture::size() const {
    if (!content_) return QSize(0, 0);
    if (kind_ == Kind::Bitmap) return QSize(content_->bitmap.Width(), content_->bitmap.Height());
    return content_->image.isNull() ? QSize(0, 0) : content_->image.size();
}

void TPicture::paint(QPainter& painter, const QPoint& topLeft) const {
    if (!content_) return;
    if (kind_ != Kind::Bitmap) {
        if (!content_->image.isNull()) painter.drawImage(topLeft, content_->image);
        return;
    }
    const TBitmap& bitmap = content_->bitmap;
    if (bitmap.Empty() || bitmap.Width() == 0 || bitmap.Height() == 0) return;
    // Converted afresh each time: the rows may have been changed in place since the last paint.
    const std::vector<uint32_t> argb = bitmap.ToArgb32();
    const QImage view(reinterpret_cast<const uchar*>(argb.data()), bitmap.Width(),
                      bitmap.Height(), static_cast<qsizetype>(bitmap.Width()) * 4,
                      QImage::Format_ARGB32);
    painter.drawImage(topLeft, view);
}

QImage TPicture::ToImage() const {
    const QSize own = size();
    if (own.isEmpty()) return {};
    if (kind_ != Kind::Bitmap) return content_->image.copy();
    const TBitmap& bitmap = content_->bitmap;
    const std::vector<uint32_t> argb = bitmap.ToArgb32();
    return QImage(reinterpret_cast<const uchar*>(argb.data()), bitmap.Width(), bitmap.Height(),
                  static_cast<qsizetype>(bitmap.Width()) * 4, QImage::Format_ARGB32)
        .copy();
}

std::vector<PictureKindInfo> RegisteredPictureKinds() {
    std::vector<PictureKindInfo> kinds;
    for (const KindEntry& entry : Registry())
        kinds.push_back({QString::fromLatin1(entry.extension),
                         QString::fromLatin1(entry.description)});
    return kinds;
}

void RegisterJpegKinds() {
    auto& kinds = Registry();
    for (const KindEntry& jpeg : kJpegKinds) {
        const bool known = std::any_of(kinds.begin(), kinds.end(), [&](const KindEntry& entry) {
            return SameIgnoringAsciiCase(entry.extension, jpeg.extension);
        });
        if (!known) kinds.push_back(jpeg);
    }
}

void UnregisterJpegKinds() {
    auto& kinds = Registry();
    kinds.erase(std::remove_if(kinds.begin(), kinds.end(),
                               [](const KindEntry& entry) { return entry.format == Format::Jpeg; }),
                kinds.end());
}
