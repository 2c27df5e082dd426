/*
 * Reads at most `limit` bytes of a file in 64 KiB chunks, growing the buffer only as reads
 * succeed, and closes the file through the unique_ptr deleter on every exit, throws included.
 */
#include "FileBytes.h"

#include "Errors.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

constexpr size_t kChunkBytes = size_t{1} << 16;
}  // namespace

FileBytes ReadFileBytes(const std::string& path, size_t limit) {
    const FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) throw FileOpenError(path);

    FileBytes result;
    std::vector<uint8_t>& bytes = result.bytes;
    size_t used = 0;
    while (used < limit) {
        const size_t want = std::min(kChunkBytes, limit - used);
        bytes.resize(used + want);
        const size_t got = std::fread(bytes.data() + used, 1, want, file.get());
        used += got;
        // A short read means end of file or an error; ferror below tells which.
        if (got < want) break;
    }
    bytes.resize(used);
    // A folder opens on some systems and fails only when read; any read error is a failed open.
    if (std::ferror(file.get())) throw FileOpenError(path);
    // Only a read that reached the limit can leave bytes behind; one more byte tells a longer file
    // from one exactly `limit` long.
    if (used == limit && std::fgetc(file.get()) != EOF) result.complete = false;
    if (std::ferror(file.get())) throw FileOpenError(path);
    return result;
}
