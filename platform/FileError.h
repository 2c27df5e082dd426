#pragma once

#include "Errors.h"

#include <cstddef>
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

// An error met on one picture of a list that is read in order (a build of the network): the
// FileError of that picture, and its place in the list, counted from 0.
class ListedPictureError : public FileError {
public:
    ListedPictureError(const FileError& error, size_t index) : FileError(error), index_(index) {}

    // The error `cause` met on picture `index`, whose file is `path`.
    static ListedPictureError About(size_t index, const std::string& path, const std::exception& cause) {
        return ListedPictureError(FileError::About(path, cause), index);
    }

    size_t Index() const { return index_; }

private:
    size_t index_;
};
