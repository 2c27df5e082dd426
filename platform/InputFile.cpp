#include "InputFile.h"

#include "Errors.h"

#include <algorithm>

#include <sys/stat.h>

namespace {
constexpr size_t kChunkBytes = size_t{1} << 16;
}  // namespace

InputFile::InputFile(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "rb")) {
    if (!file_) throw FileOpenError(path_);
}

void InputFile::ReadInto(std::vector<uint8_t>& bytes, size_t count) {
    // Grow in chunks, so a file shorter than `count` never costs `count` bytes of memory.
    size_t used = bytes.size();
    while (count > 0) {
        const size_t want = std::min(kChunkBytes, count);
        bytes.resize(used + want);
        const size_t got = std::fread(bytes.data() + used, 1, want, file_.get());
        used += got;
        count -= got;
        if (got < want) break;
    }
    bytes.resize(used);
    // A folder opens on some systems and fails only when read: any read error is a failed open.
    if (std::ferror(file_.get())) throw FileOpenError(path_);
}

bool InputFile::AtEnd() {
    const int next = std::fgetc(file_.get());
    if (std::ferror(file_.get())) throw FileOpenError(path_);
    if (next == EOF) return true;
    std::ungetc(next, file_.get());
    return false;
}

std::optional<uint64_t> InputFile::RegularSize() const {
    struct stat st {};
    if (fstat(fileno(file_.get()), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}
