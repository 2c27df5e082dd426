/*
 * Turns a reply into calls of the caller's write function: an error is a header alone with layout
 * None and no size, and a picture is its header followed by its rows. Each function stops and
 * returns false at the first write that fails.
 */
#include "ReplyWriter.h"

namespace {

bool WriteHeader(ReplyStatus status, ReplyLayout layout, int32_t code, uint32_t width,
                 uint32_t height, const ReplyWrite& write) {
    unsigned char header[kReplyHeaderBytes];
    PutReplyHeader(header, status, layout, code, width, height);
    return write(reinterpret_cast<const char*>(header), kReplyHeaderBytes);
}

}  // namespace

bool WriteErrorReply(ReplyStatus status, int32_t code, const ReplyWrite& write) {
    return WriteHeader(status, ReplyLayout::None, code, 0, 0, write);
}

bool WritePictureRows(ReplyLayout layout, uint32_t width, uint32_t height,
                      const unsigned char* rows, size_t stride, const ReplyWrite& write) {
    if (width == 0 || height == 0)
        return WriteHeader(ReplyStatus::Picture, ReplyLayout::None, 0, 0, 0, write);
    const size_t bytesPerPixel = ReplyBytesPerPixel(layout);
    // A layout with no known pixel size sends nothing, not even the header.
    if (bytesPerPixel == 0) return false;
    if (!WriteHeader(ReplyStatus::Picture, layout, 0, width, height, write)) return false;
    const size_t rowBytes = size_t{width} * bytesPerPixel;
    // Rows that follow each other without a gap go in one piece.
    if (stride == rowBytes) return write(reinterpret_cast<const char*>(rows), rowBytes * height);
    // Otherwise each row goes alone and the stride's padding is skipped: at width 10, 4 bytes a
    // pixel and stride 48, 40 of every 48 bytes are sent.
    for (uint32_t y = 0; y < height; ++y, rows += stride)
        if (!write(reinterpret_cast<const char*>(rows), rowBytes)) return false;
    return true;
}
