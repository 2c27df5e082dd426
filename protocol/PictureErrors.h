#pragma once

// The error of each picture kind as the window shows it: raised by a decoder in its child, and
// raised again by the loader from the child's reply.

#include "Errors.h"

#include <string>

// "JPEG error #<code>": a JPEG file that libjpeg cannot read, with the code it gives.
class JpegError : public InvalidGraphicError {
public:
    explicit JpegError(int code)
        : InvalidGraphicError("JPEG error #" + std::to_string(code)), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// The error of an icon file that cannot be read.
inline constexpr const char* kInvalidIconText = "Icon image is not valid";

// The error of a metafile that cannot be read.
inline constexpr const char* kInvalidMetafileText = "Metafile is not valid";
