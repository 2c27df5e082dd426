#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A file read from its start, in as many steps as the reader likes, so that a reader can
// look at the first bytes before it decides to read the rest.
class InputFile {
public:
    // Opens `path`. Throws FileOpenError ("Cannot open file <path>") when it cannot.
    explicit InputFile(const std::string& path);

    // Appends up to `count` further bytes to `bytes`, fewer only at the end of the file.
    // Throws FileOpenError when reading fails; a folder cannot be read.
    void ReadInto(std::vector<uint8_t>& bytes, size_t count);

    // Whether every byte of the file has been read.
    bool AtEnd();

    // The length of a regular file in bytes; nothing for anything else (a folder, a device).
    std::optional<uint64_t> RegularSize() const;

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::string path_;
    std::unique_ptr<std::FILE, Closer> file_;
};
