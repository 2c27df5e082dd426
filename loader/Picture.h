#pragma once

// The picture a panel shows (TPicture), and the picture kinds the loader knows.

#include "Bitmap.h"

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QSize>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class DecodeCancel;
class PictureLoad;

// The picture object of a picture panel: loads a file by its extension (compared without
// regard to case) and hands out its picture as a bitmap.
class TPicture {
public:
    enum class Kind { None, Bitmap, Jpeg, Icon, Metafile };

    TPicture();
    ~TPicture();
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    // Reads the whole new picture before it replaces the old one, so a failed load keeps the
    // old picture. The extension is looked at before the file is opened. Throws
    // UnknownExtensionError ("Unknown picture file extension (.%s)", the extension as written),
    // FileOpenError ("Cannot open file %s") at once when the file cannot be opened or read or
    // is no regular file (a folder, a device, a FIFO), InvalidBitmapError for a bad BMP file
    // (TBitmap::LoadFromFile), InvalidGraphicError with the kind's own text ("JPEG error #%d",
    // "Icon image is not valid", "Metafile is not valid"), or OutOfMemoryError for a picture
    // beyond the bitmap limits or a JPEG, icon or metafile file above 1 GiB (from its length,
    // unread). A path starting with ":" names a Qt resource. JPEG, icon and metafile pictures
    // are decoded in a helper process under limits (HelperDecoding.h), which is handed the
    // open file: a child that fails gives the kind's error, one stopped by a limit
    // OutOfMemoryError, and FileOpenError names the helper when it cannot be started.
    void LoadFromFile(const std::string& path);

    // Puts a picture loaded in two steps (PictureLoad) in place of the old one; one that still
    // needs decoding, or whose decoding failed, changes nothing.
    void Take(PictureLoad& load);

    // The bitmap held. When the picture holds nothing or a picture of another kind, that is
    // discarded first and an empty bitmap (0 x 0, pfDevice) takes its place. The reference
    // stays valid until the next successful LoadFromFile.
    TBitmap& Bitmap();

    Kind kind() const { return kind_; }
    // The picture's own size; 0 x 0 when it holds nothing.
    QSize size() const;
    // Draws the picture at its own size with its top-left corner at `topLeft`. A bitmap is
    // drawn from its current rows, so changes made in place show at the next paint.
    void paint(QPainter& painter, const QPoint& topLeft) const;
    // The picture as it is drawn now, at its own size, in an image of its own; a null image
    // when it holds nothing.
    QImage ToImage() const;

private:
    friend class PictureLoad;
    struct Content;
    Kind kind_ = Kind::None;
    std::unique_ptr<Content> content_;
};

// TPicture::LoadFromFile in two steps, so that the slow one can run on another thread than
// the panel's: opening does what is quick, decoding what a helper does.
class PictureLoad {
public:
    // Looks at the extension, opens the file and reads a BMP whole; for any other kind the
    // open file waits for Decode. Throws what LoadFromFile throws of these steps: the unknown
    // extension, a file that cannot be opened or is no regular file, a bad BMP, a file too
    // large for its kind.
    explicit PictureLoad(const std::string& path);
    ~PictureLoad();
    PictureLoad(PictureLoad&&) noexcept;
    PictureLoad& operator=(PictureLoad&&) noexcept;

    // Whether Decode has yet to run: a JPEG, icon or metafile picture.
    bool NeedsDecoding() const;
    // Decodes the picture in its helper (HelperDecoding.h); on any thread, touching nothing
    // but this object. Throws what LoadFromFile throws of this step, or DecodingAbandoned
    // once `cancel` is raised.
    void Decode(const DecodeCancel* cancel = nullptr);

private:
    friend class TPicture;
    struct State;
    std::unique_ptr<State> state_;
};

// A picture kind known to the loader: its extension (lower case, no dot) and description.
struct PictureKindInfo {
    QString extension;
    QString description;
};

// The kinds known to the loader, in the order of registration: the built-in wmf, emf, ico and
// bmp, then whatever RegisterJpegKinds added.
std::vector<PictureKindInfo> RegisteredPictureKinds();
// Registers "jpeg" and then "jpg", both "JPEG Image File" (done once at program start).
void RegisterJpegKinds();
// Takes the two JPEG kinds back out (program end).
void UnregisterJpegKinds();
