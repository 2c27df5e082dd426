#pragma once

#include <QByteArray>
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

// What the decoding helper sends back for one picture over its standard output, and how the
// loader reads it. A reply is a header of kReplyHeaderBytes (all numbers little-endian):
//
//   0  "PCDR"      4 bytes
//   4  status      1 byte: 0 a picture, 1 not a valid picture of its kind, 2 out of memory
//   5  layout      1 byte: the pixel layout of a picture (ReplyLayout), else 0
//   6  0           2 bytes
//   8  code        4 bytes, signed: the library's error code of a JPEG that is not valid, else 0
//  12  width       4 bytes
//  16  height      4 bytes
//
// and, for a picture, its rows from the top, each exactly width times the layout's bytes a
// pixel long. A picture of no pixels has width, height and layout 0. Nothing follows.

inline constexpr size_t kReplyHeaderBytes = 20;

enum class ReplyStatus : uint8_t { Picture = 0, Invalid = 1, OutOfMemory = 2 };

// The pixel layouts a reply may carry.
enum class ReplyLayout : uint8_t {
    None = 0,
    Grey8 = 1,                // QImage::Format_Grayscale8
    Rgb888 = 2,               // QImage::Format_RGB888
    Rgb32 = 3,                // QImage::Format_RGB32
    Argb32 = 4,               // QImage::Format_ARGB32
    Argb32Premultiplied = 5,  // QImage::Format_ARGB32_Premultiplied
};

// One decoded reply.
struct PictureReply {
    ReplyStatus status = ReplyStatus::Invalid;
    int32_t code = 0;
    QImage image;  // a picture's pixels (null for a picture of no pixels and for errors)
};

// --- the helper's side ----------------------------------------------------------------------

// The picture in a layout a reply can carry (converted when its own is not one of them).
QImage InReplyLayout(const QImage& image);

// The reply of an error.
QByteArray ErrorReply(ReplyStatus status, int32_t code);

// Sends the reply of a picture through `write`, header first, then row after row; `write`
// returns false when it cannot go on, and so does this. `image` must be in a reply layout.
bool WritePictureReply(const QImage& image, const std::function<bool(const char*, size_t)>& write);

// --- the loader's side ----------------------------------------------------------------------

// Takes a reply in pieces, as they arrive, and trusts nothing in it: the header must be one
// this program writes, a picture must fit the picture limits, premultiplied pixels must be
// valid, and not a byte may follow the end.
class ReplyReader {
public:
    // Takes the next bytes. False when the rest is not wanted: the reply is malformed, or
    // the loader cannot hold the picture it announces (Finish then says which).
    bool Feed(const char* data, size_t size);

    // After the helper's output has ended: the reply, or nothing when it was malformed or
    // incomplete. A picture too large for the loader's memory becomes an out-of-memory reply.
    std::optional<PictureReply> Finish();

private:
    bool TakeHeader();
    bool CheckRow(const uchar* row) const;

    enum class State { Header, Rows, Done, Malformed, CannotHold };
    State state_ = State::Header;
    unsigned char header_[kReplyHeaderBytes] = {};
    size_t headerFill_ = 0;
    PictureReply reply_;
    size_t rowBytes_ = 0;   // bytes of one row in the reply
    int32_t row_ = 0;       // the row being filled
    size_t rowFill_ = 0;    // bytes of it already there
};
