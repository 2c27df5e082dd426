#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The first bytes of a file, and whether they are all of it.
struct FileBytes {
    std::vector<uint8_t> bytes;
    bool complete = true;  // false when the file holds more than was read
};

// Reads the file at `path`, at most `limit` bytes of it. Throws FileOpenError ("Cannot open
// file <path>") when it cannot be opened or read; a folder cannot be read.
FileBytes ReadFileBytes(const std::string& path, size_t limit);
