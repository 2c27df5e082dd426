/*
 * Writes and reads the 20-byte header that opens a decoding child's reply. Numbers are stored
 * little-endian one byte at a time, so the bytes do not depend on the host's order. The reader
 * checks only the magic and the two zero bytes; status and layout are left to the caller to check
 * against their enumerations.
 */
#include "ReplyHeader.h"

#include <cstring>

namespace {

constexpr char kMagic[4] = {'P', 'C', 'D', 'R'};

void Put32(unsigned char* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint32_t Get32(const unsigned char* at) {
    return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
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
    // Zeroing first leaves bytes 6 and 7 zero, which ReadReplyHeader requires.
    std::memset(header, 0, kReplyHeaderBytes);
    std::memcpy(header, kMagic, 4);
    header[4] = static_cast<unsigned char>(status);
    header[5] = static_cast<unsigned char>(layout);
    Put32(header + 8, static_cast<uint32_t>(code));
    Put32(header + 12, width);
    Put32(header + 16, height);
}

bool ReadReplyHeader(const unsigned char (&header)[kReplyHeaderBytes], ReplyHeaderFields& fields) {
    if (std::memcmp(header, kMagic, 4) != 0 || header[6] != 0 || header[7] != 0) return false;
    fields.status = header[4];
    fields.layout = header[5];
    // The code is cast back to signed, so a code of -1 written by the child reads as -1.
    fields.code = static_cast<int32_t>(Get32(header + 8));
    fields.width = Get32(header + 12);
    fields.height = Get32(header + 16);
    return true;
}
