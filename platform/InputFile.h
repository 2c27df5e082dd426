#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A file read from its start, in as many steps as the reader likes, so that a reader can
// look at the first bytes before it decides to read the rest.
class InputFile {
public:
    // Opens `path`. Throws FileOpenError ("Cannot open file <path>") when it cannot.
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Appends up to `count` further bytes to `bytes`, fewer only at the end of the file.
    // Throws FileOpenError when reading fails; a folder cannot be read.
    void ReadInto(std::vector<uint8_t>& bytes, size_t count);

    // Whether every byte of the file has been read.
    bool AtEnd();

    // The length of a regular file in bytes, as it was when opened; nothing for anything else
    // (a folder, a device, a pipe).
    std::optional<uint64_t> RegularSize() const { return size_; }

private:
    std::string path_;
    int fd_ = -1;
    std::optional<uint64_t> size_;
    uint64_t position_ = 0;
    int peeked_ = -1;  // a byte AtEnd read ahead, or -1
};
