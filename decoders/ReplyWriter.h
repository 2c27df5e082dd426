#pragma once

// The child's writing of its reply (the bytes are laid out in protocol/ReplyHeader.h), in plain
// C++ so that the JPEG helper, which links no Qt, writes it too.

#include "ReplyHeader.h"

#include <cstddef>
#include <cstdint>
#include <functional>

// Takes the next bytes of a reply; false when they cannot be sent (nothing more is sent then).
using ReplyWrite = std::function<bool(const char*, size_t)>;

// Sends the reply of an error (Invalid with the library's code, or OutOfMemory with 0).
bool WriteErrorReply(ReplyStatus status, int32_t code, const ReplyWrite& write);

// Sends the reply of a picture: the header, then `height` rows of `width` pixels of `layout`,
// the first at `rows` and each next one `stride` bytes further on. A picture of no pixels
// (width or height 0) sends the header of one with layout None.
bool WritePictureRows(ReplyLayout layout, uint32_t width, uint32_t height,
                      const unsigned char* rows, size_t stride, const ReplyWrite& write);
