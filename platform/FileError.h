#pragma once

#include "Errors.h"

#include <exception>
#include <new>
#include <string>
#include <utility>

// An error met on one file: the error's own text, unchanged, and the path of the file it is
// about, so whoever reports it can say which file failed.
class FileError : public PlatformError {
public:
    FileError(const std::string& message, std::string path)
        : PlatformError(message), path_(std::move(path)) {}

    // The error `cause` met on `path`; an allocation failure reads "Out of memory".
    static FileError About(const std::string& path, const std::exception& cause) {
        if (dynamic_cast<const std::bad_alloc*>(&cause)) return FileError(OutOfMemoryError().what(), path);
        return FileError(cause.what(), path);
    }

    // The path as it was given (a list entry, a list file), byte for byte.
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};
