#include "ChildRun.h"

#include "Errors.h"
#include "PictureErrors.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <jpeglib.h>
#include <jerror.h>

namespace {

// The code a JPEG's error names when the helper gave none of libjpeg's.
constexpr int kJpegNoCode = JMSG_NOMESSAGE;

[[noreturn]] void ThrowInvalid(PictureFormat format, int32_t code) {
    switch (format) {
    case PictureFormat::Jpeg:
        throw JpegError(code > 0 && code < JMSG_LASTMSGCODE ? code : kJpegNoCode);
    case PictureFormat::Icon: throw InvalidGraphicError(kInvalidIconText);
    case PictureFormat::Wmf:
    case PictureFormat::Emf: break;
    }
    throw InvalidGraphicError(kInvalidMetafileText);
}

// Copies the `length` bytes at `offset` of `from` to the same place in `to`, in the kernel
// when it can (copy_file_range, then sendfile), else through a small buffer. A source that
// ends sooner (it has shrunk) leaves the rest as it was. False when writing fails.
bool CopyStretch(int from, int to, off_t offset, off_t length) {
    off_t in = offset;
    off_t out = offset;
    off_t left = length;
    // copy_file_range may refuse a pair of files on different file systems (or be missing).
    while (left > 0) {
        const ssize_t copied = copy_file_range(from, &in, to, &out, static_cast<size_t>(left), 0);
        if (copied < 0 && errno == EINTR) continue;
        if (copied == 0) return true;
        if (copied < 0) break;
        left -= copied;
    }
    if (left == 0) return true;
    // sendfile writes at the position of `to`, and reads at `in`, which it moves on.
    if (lseek(to, out, SEEK_SET) == out) {
        while (left > 0) {
            const ssize_t sent = sendfile(to, from, &in, static_cast<size_t>(left));
            if (sent < 0 && errno == EINTR) continue;
            if (sent == 0) return true;
            if (sent < 0) break;
            left -= sent;
            out += sent;
        }
        if (left == 0) return true;
    }
    std::vector<char> buffer(size_t{1} << 16);
    while (left > 0) {
        const size_t want = static_cast<size_t>(std::min<off_t>(left, static_cast<off_t>(buffer.size())));
        const ssize_t got = pread(from, buffer.data(), want, in);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return got == 0;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = pwrite(to, buffer.data() + done, static_cast<size_t>(got - done), out + done);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return false;
            done += put;
        }
        in += got;
        out += got;
        left -= got;
    }
    return true;
}

}  // namespace

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.Release();
    }
    return *this;
}

int Descriptor::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void Descriptor::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

Descriptor ChildInput(int picture) {
    struct stat st {};
    if (fstat(picture, &st) != 0 || !S_ISREG(st.st_mode)) throw OutOfMemoryError();
    Descriptor file(memfd_create("parcept-picture", MFD_CLOEXEC));
    if (!file) throw OutOfMemoryError();
    // The copy's length first, all of it a hole; then each stretch of data in its place.
    const off_t size = st.st_size;
    if (ftruncate(file.get(), size) != 0) throw OutOfMemoryError();
    off_t at = 0;
    while (at < size) {
        off_t data = lseek(picture, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO) break;  // nothing but a hole up to the end
        if (data < 0) data = at;                // holes unknown here: all of it is data
        if (data >= size) break;
        off_t hole = lseek(picture, data, SEEK_HOLE);
        if (hole < 0 || hole > size) hole = size;
        if (!CopyStretch(picture, file.get(), data, hole - data)) throw OutOfMemoryError();
        at = hole;
    }
    // The child reads from the start (sendfile has moved the position).
    if (lseek(file.get(), 0, SEEK_SET) != 0) throw OutOfMemoryError();
    return file;
}

Descriptor MemoryFile(const QByteArray& bytes) {
    Descriptor file(memfd_create("parcept-picture", MFD_CLOEXEC));
    if (!file) throw OutOfMemoryError();
    const char* data = bytes.constData();
    size_t left = static_cast<size_t>(bytes.size());
    while (left > 0) {
        const ssize_t put = write(file.get(), data, left);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) throw OutOfMemoryError();
        data += put;
        left -= static_cast<size_t>(put);
    }
    if (lseek(file.get(), 0, SEEK_SET) != 0) throw OutOfMemoryError();
    return file;
}

void ReplyPipe(Descriptor (&ends)[2]) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw OutOfMemoryError();
    ends[0] = Descriptor(fds[0]);
    ends[1] = Descriptor(fds[1]);
}

void ReadReply(int output, HelperClock::time_point deadline, ReplyReader& reader, ChildEnd& end,
               int cancel) {
    std::vector<char> chunk(size_t{1} << 16);
    fcntl(output, F_SETFL, fcntl(output, F_GETFL) | O_NONBLOCK);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - HelperClock::now());
        if (left.count() <= 0) {
            end.outOfTime = true;
            return;
        }
        // Without a cancel descriptor the second entry is ignored by poll.
        pollfd ready[2] = {{output, POLLIN, 0}, {cancel, POLLIN, 0}};
        const int polled = poll(ready, 2, static_cast<int>(left.count()));
        if (polled < 0 && errno != EINTR) return;
        if (polled <= 0) continue;
        if (ready[1].revents != 0) {
            end.abandoned = true;
            return;
        }
        if (ready[0].revents == 0) continue;
        const ssize_t got = read(output, chunk.data(), chunk.size());
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return;  // the end of the reply (or an error reading it)
        if (!reader.Feed(chunk.data(), static_cast<size_t>(got))) {
            end.unwanted = true;
            return;
        }
    }
}

QImage JudgeChildEnd(PictureFormat format, ChildEnd& end) {
    if (end.outOfTime) throw OutOfMemoryError();
    // A picture the loader could not make room for.
    if (end.unwanted && end.reply && end.reply->status == ReplyStatus::OutOfMemory)
        throw OutOfMemoryError();
    if (end.unwanted) ThrowInvalid(format, 0);
    // Stopped by its CPU-time limit (SIGXCPU, or SIGKILL a second later).
    if (end.status >= 0 && WIFSIGNALED(end.status) &&
        (WTERMSIG(end.status) == SIGXCPU || WTERMSIG(end.status) == SIGKILL))
        throw OutOfMemoryError();
    if (end.status < 0 || !WIFEXITED(end.status) || WEXITSTATUS(end.status) != 0 || !end.reply)
        ThrowInvalid(format, 0);
    switch (end.reply->status) {
    case ReplyStatus::Picture: return std::move(end.reply->image);
    case ReplyStatus::OutOfMemory: throw OutOfMemoryError();
    case ReplyStatus::Invalid: break;
    }
    // Only a JPEG's error carries a code.
    if (format != PictureFormat::Jpeg && end.reply->code != 0) ThrowInvalid(format, 0);
    ThrowInvalid(format, end.reply->code);
}
