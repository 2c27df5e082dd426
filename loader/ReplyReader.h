#pragma once

// The loader's reading of a decoding child's reply (its bytes are laid out in
// protocol/ReplyHeader.h), which trusts nothing the child sends.

#include "ReplyHeader.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <optional>

// One decoded reply.
struct PictureReply {
    ReplyStatus status = ReplyStatus::Invalid;
    int32_t code = 0;
    QImage image;  // a picture's pixels (null for a picture of no pixels and for errors)
};

// Takes a reply in pieces, as they arrive, and trusts nothing in it: the header must be one
// this program writes, a picture must fit the picture limits, premultiplied pixels must be
// valid, and not a byte may follow the end.
class ReplyReader {
public:
    // Takes the next bytes. False when the rest is not wanted: the reply is malformed, or
    // the loader cannot hold the picture it announces (Finish then says which).
    bool Feed(const char* data, size_t size);

    // After the child's output has ended: the reply, or nothing when it was malformed or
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
