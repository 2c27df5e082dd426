/*
 * Writes the bytes of a reply. PutReplyHeader lays out the 20-byte header, WriteErrorReply sends a
 * header alone, and WritePictureRows sends a header and then the rows through the caller's write
 * function, stopping at the first write that fails.
 */
#include "ReplyWriter.h"

#include <cstring>

namespace {

constexpr char kMagic[4] = {'P', 'C', 'D', 'R'};

void Put32(unsigned char* at, uint32_t v) {
    // Least significant byte first: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

bool WriteHeader(ReplyStatus status, ReplyLayout layout, int32_t code, uint32_t width,
                 uint32_t height, const ReplyWrite& write) {
    unsigned char header[kReplyHeaderBytes];
    PutReplyHeader(header, status, layout, code, width, height);
    return write(reinterpret_cast<const char*>(header), kReplyHeaderBytes);
}

}  // namespace

size_t ReplyBytesPerPixel(ReplyLayout layout) {
    switch (layout) {
    case ReplyLayout::Grey8: return 1;
    case ReplyLayout::Rgb888: return 3;
    case ReplyLayout::Rgb32:
    case ReplyLayout::Argb32:
    case ReplyLayout::Argb32Premultiplied: return 4;
    case ReplyLayout::None: break;
    }
    return 0;
}

void PutReplyHeader(unsigned char (&header)[kReplyHeaderBytes], ReplyStatus status,
                    ReplyLayout layout, int32_t code, uint32_t width, uint32_t height) {
    // Zeroing first leaves bytes 6 and 7 at 0, which the reader requires.
    std::memset(header, 0, kReplyHeaderBytes);
    std::memcpy(header, kMagic, 4);
    header[4] = static_cast<unsigned char>(status);
    header[5] = static_cast<unsigned char>(layout);
    // A negative code goes as its two's complement: -1 is sent as FF FF FF FF.
    Put32(header + 8, static_cast<uint32_t>(code));
    Put32(header + 12, width);
    Put32(header + 16, height);
}

bool WriteErrorReply(ReplyStatus status, int32_t code, const ReplyWrite& write) {
    return WriteHeader(status, ReplyLayout::None, code, 0, 0, write);
}

bool WritePictureRows(ReplyLayout layout, uint32_t width, uint32_t height,
                      const unsigned char* rows, size_t stride, const ReplyWrite& write) {
    // A picture with either side zero is sent as the empty picture, with layout None and size 0,
    // whatever layout was passed.
    if (width == 0 || height == 0)
        return WriteHeader(ReplyStatus::Picture, ReplyLayout::None, 0, 0, 0, write);
    const size_t bytesPerPixel = ReplyBytesPerPixel(layout);
    // A layout of None with a non-zero size writes nothing and gives false.
    if (bytesPerPixel == 0) return false;
    if (!WriteHeader(ReplyStatus::Picture, layout, 0, width, height, write)) return false;
    const size_t rowBytes = size_t{width} * bytesPerPixel;
    // Rows that follow each other without a gap go in one piece.
    if (stride == rowBytes) return write(reinterpret_cast<const char*>(rows), rowBytes * height);
    // Otherwise each row's end padding is skipped: width 3 in Rgb888 with a stride of 12 sends 9
    // bytes a row.
    for (uint32_t y = 0; y < height; ++y, rows += stride)
        if (!write(reinterpret_cast<const char*>(rows), rowBytes)) return false;
    return true;
}
