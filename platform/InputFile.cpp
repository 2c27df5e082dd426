#include "InputFile.h"

#include "Errors.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Reads past the length the file had when opened (it has grown since) take this much at a time.
constexpr size_t kChunkBytes = size_t{1} << 16;
}  // namespace

InputFile::InputFile(const std::string& path) : path_(path) {
    // Without O_NONBLOCK a FIFO that nobody writes would keep open() waiting for ever; with it,
    // whatever the path names opens at once and fstat tells what it is.
    do {
        fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) throw FileOpenError(path_);
    struct stat st {};
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        close(fd_);
        throw FileOpenError(path_);
    }
    size_ = static_cast<uint64_t>(st.st_size);
}

InputFile::~InputFile() { close(fd_); }

void InputFile::ReadInto(std::vector<uint8_t>& bytes, size_t count) {
    size_t used = bytes.size();
    if (peeked_ >= 0 && count > 0) {
        bytes.push_back(static_cast<uint8_t>(peeked_));
        peeked_ = -1;
        ++used;
        --count;
    }
    while (count > 0) {
        // The file is asked for what it holds, and one byte more to see that it ends there; a
        // file that has grown since it was opened, in chunks.
        const uint64_t expected = size_ >= position_ ? size_ - position_ + 1 : kChunkBytes;
        const size_t want = static_cast<size_t>(std::min<uint64_t>(count, expected));
        bytes.resize(used + want);
        const ssize_t got = read(fd_, bytes.data() + used, want);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            bytes.resize(used);
            throw FileOpenError(path_);
        }
        used += static_cast<size_t>(got);
        position_ += static_cast<uint64_t>(got);
        count -= static_cast<size_t>(got);
        if (got == 0 || (static_cast<size_t>(got) < want && position_ >= size_)) break;
    }
    bytes.resize(used);
}

bool InputFile::AtEnd() {
    if (peeked_ >= 0) return false;
    uint8_t next = 0;
    ssize_t got;
    do {
        got = read(fd_, &next, 1);
    } while (got < 0 && errno == EINTR);
    if (got < 0) throw FileOpenError(path_);
    if (got == 0) return true;
    ++position_;
    peeked_ = next;
    return false;
}
