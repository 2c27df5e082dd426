#include "ChildRun.h"

#include "Errors.h"
#include "PictureErrors.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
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

Descriptor InputFile(const QByteArray& bytes) {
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

void ReadReply(int output, HelperClock::time_point deadline, ReplyReader& reader, ChildEnd& end) {
    std::vector<char> chunk(size_t{1} << 16);
    fcntl(output, F_SETFL, fcntl(output, F_GETFL) | O_NONBLOCK);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - HelperClock::now());
        if (left.count() <= 0) {
            end.outOfTime = true;
            return;
        }
        pollfd ready{output, POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno != EINTR) return;
        if (polled <= 0) continue;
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
