#pragma once

// The header of a decoding child's reply: the one definition of its bytes, which the child
// writes (decoders/ReplyWriter.h) and the loader reads (loader/ReplyReader.h).

#include <cstddef>
#include <cstdint>

// A child sends back one reply for one picture over its standard output. A reply is a header of
// kReplyHeaderBytes (all numbers little-endian):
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

// The pixel layouts a reply may carry, with the QImage format each one is read into
// (ReplyImage.h).
enum class ReplyLayout : uint8_t {
    None = 0,
    Grey8 = 1,                // QImage::Format_Grayscale8
    Rgb888 = 2,               // QImage::Format_RGB888
    Rgb32 = 3,                // QImage::Format_RGB32 (0xFFRRGGBB in native order)
    Argb32 = 4,               // QImage::Format_ARGB32
    Argb32Premultiplied = 5,  // QImage::Format_ARGB32_Premultiplied
};

// Bytes a pixel of `layout` takes; 0 for None and for a value that is not a layout.
size_t ReplyBytesPerPixel(ReplyLayout layout);

// The fields of a header as they stand in its bytes, status and layout not yet checked
// against their enumerations.
struct ReplyHeaderFields {
    uint8_t status = 0;
    uint8_t layout = 0;
    int32_t code = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Writes a header into `header`.
void PutReplyHeader(unsigned char (&header)[kReplyHeaderBytes], ReplyStatus status,
                    ReplyLayout layout, int32_t code, uint32_t width, uint32_t height);

// Reads a header's fields; false when its magic or its zero bytes are not ours.
bool ReadReplyHeader(const unsigned char (&header)[kReplyHeaderBytes], ReplyHeaderFields& fields);
