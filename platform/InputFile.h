#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A regular file read from its start, in as many steps as the reader likes, so that a reader
// can look at the first bytes (or the length) before it decides to read the rest.
class InputFile {
public:
    // Opens `path` without waiting for anything (a FIFO with no writer opens at once) and keeps
    // it only when it is a regular file. Throws FileOpenError ("Cannot open file <path>") when it
    // cannot be opened or is anything else: a folder, a device, a FIFO, a socket, or a link to
    // one of them.
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Appends up to `count` further bytes to `bytes`, fewer only at the end of the file.
    // Throws FileOpenError when reading fails.
    void ReadInto(std::vector<uint8_t>& bytes, size_t count);

    // Whether every byte of the file has been read.
    bool AtEnd();

    // The length of the file in bytes, as it was when opened: a reader refuses a file above its
    // cap from this before it reads a byte.
    uint64_t Size() const { return size_; }

    // The open descriptor (read-only, close-on-exec), for handing the file on without reading
    // it here. It stays this object's; reads through it that move its position confuse ReadInto.
    int Handle() const { return fd_; }

private:
    std::string path_;
    int fd_ = -1;
    uint64_t size_ = 0;
    uint64_t position_ = 0;
    int peeked_ = -1;  // a byte AtEnd read ahead, or -1
};
