#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// Errors raised by the platform layer. They carry the user's text (UTF-8; paths as given).
// Handlers of the window catch PlatformError at their edge and show the application's
// error box; nothing below the app turns them into a box.
class PlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "Cannot open file %s"
class FileOpenError : public PlatformError {
public:
    explicit FileOpenError(const std::string& path) : PlatformError("Cannot open file " + path) {}
};

// "Cannot create file %s"
class FileCreateError : public PlatformError {
public:
    explicit FileCreateError(const std::string& path) : PlatformError("Cannot create file " + path) {}
};

// "Bitmap image is not valid"
class InvalidBitmapError : public PlatformError {
public:
    InvalidBitmapError() : PlatformError("Bitmap image is not valid") {}
};

// A picture of another kind that cannot be decoded; the kind gives its own text.
class InvalidGraphicError : public PlatformError {
public:
    using PlatformError::PlatformError;
};

// "Unknown picture file extension (.%s)"
class UnknownExtensionError : public PlatformError {
public:
    explicit UnknownExtensionError(const std::string& ext)
        : PlatformError("Unknown picture file extension (." + ext + ")") {}
};

// "List index out of bounds (%d)"
class ListIndexError : public PlatformError {
public:
    explicit ListIndexError(int32_t index)
        : PlatformError("List index out of bounds (" + std::to_string(index) + ")") {}
};

// A long piece of work stopped at the user's request.
class BuildCancelledError : public PlatformError {
public:
    BuildCancelledError() : PlatformError("Построение сети прервано пользователем") {}
};

// "Out of memory": a size that cannot be had, refused before anything changes.
class OutOfMemoryError : public PlatformError {
public:
    OutOfMemoryError() : PlatformError("Out of memory") {}
    using PlatformError::PlatformError;
};
