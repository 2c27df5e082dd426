#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// What a decoding helper sends back for one picture over its standard output. A reply is a
// header of kReplyHeaderBytes (all numbers little-endian):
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
//
// This half is plain C++, so that a helper that links no Qt (parcept-decode-jpeg) can write a
// reply; the loader's reader and the writer of a QImage are in PictureReply.h.

inline constexpr size_t kReplyHeaderBytes = 20;

enum class ReplyStatus : uint8_t { Picture = 0, Invalid = 1, OutOfMemory = 2 };

// The pixel layouts a reply may carry, with the QImage format each one is read into.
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

// Takes the next bytes of a reply; false when they cannot be sent (nothing more is sent then).
using ReplyWrite = std::function<bool(const char*, size_t)>;

// Writes the header of a reply into `header`.
void PutReplyHeader(unsigned char (&header)[kReplyHeaderBytes], ReplyStatus status,
                    ReplyLayout layout, int32_t code, uint32_t width, uint32_t height);

// Sends the reply of an error (Invalid with the library's code, or OutOfMemory with 0).
bool WriteErrorReply(ReplyStatus status, int32_t code, const ReplyWrite& write);

// Sends the reply of a picture: the header, then `height` rows of `width` pixels of `layout`,
// the first at `rows` and each next one `stride` bytes further on. A picture of no pixels
// (width or height 0) sends the header of one with layout None.
bool WritePictureRows(ReplyLayout layout, uint32_t width, uint32_t height,
                      const unsigned char* rows, size_t stride, const ReplyWrite& write);
