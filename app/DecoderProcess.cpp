#include "DecoderProcess.h"

#include "Errors.h"
#include "IconDecoder.h"
#include "JpegDecoder.h"
#include "MetafileDecoder.h"
#include "PictureLimits.h"
#include "PictureReply.h"

#include <QCoreApplication>

#include <chrono>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <jpeglib.h>
#include <jerror.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The code a JPEG's error names when the helper gave none of libjpeg's.
constexpr int kJpegNoCode = JMSG_NOMESSAGE;

std::string& GivenPath(DecoderHelper helper) {
    static std::string paths[2];
    return paths[helper == DecoderHelper::Jpeg ? 1 : 0];
}

// Closes a file descriptor when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { Close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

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

// The file's bytes in an anonymous file, read from its start: the helper's standard input,
// which it can read at its own pace while nothing here waits on a pipe.
int InputFile(const QByteArray& bytes) {
    const int fd = memfd_create("parcept-picture", MFD_CLOEXEC);
    if (fd < 0) throw OutOfMemoryError();
    Descriptor owned(fd);
    const char* data = bytes.constData();
    size_t left = static_cast<size_t>(bytes.size());
    while (left > 0) {
        const ssize_t put = write(fd, data, left);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) throw OutOfMemoryError();
        data += put;
        left -= static_cast<size_t>(put);
    }
    if (lseek(fd, 0, SEEK_SET) != 0) throw OutOfMemoryError();
    const int kept = dup(fd);  // `owned` closes the first one
    if (kept < 0) throw OutOfMemoryError();
    fcntl(kept, F_SETFD, FD_CLOEXEC);
    return kept;
}

// What became of one helper.
struct HelperEnd {
    bool outOfTime = false;   // stopped by the wait for its reply
    bool unwanted = false;    // stopped because its reply was refused
    int status = 0;           // as waitpid gives it
    std::optional<PictureReply> reply;
};

// Waits for the helper to end, until `deadline`; then stops it.
int Reap(pid_t pid, Clock::time_point deadline, bool& outOfTime) {
    int status = 0;
    auto pause = std::chrono::microseconds(50);
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return status;
        if (done < 0 && errno != EINTR) return -1;
        if (Clock::now() >= deadline) {
            outOfTime = true;
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return status;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
}

HelperEnd RunHelper(const std::string& path, PictureFormat format, const QByteArray& bytes) {
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(kDecoderWaitMilliseconds);
    // Everything that may fail to allocate comes before the helper starts, so that nothing
    // can leave it unwaited for.
    std::vector<char> chunk(size_t{1} << 16);
    ReplyReader reader;
    Descriptor input(InputFile(bytes));
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) throw OutOfMemoryError();
    Descriptor output(pipeEnds[0]), helperOutput(pipeEnds[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, helperOutput.get(), STDOUT_FILENO);
    std::string program = path, formatName = FormatName(format);
    char* argv[] = {program.data(), formatName.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    input.Close();
    helperOutput.Close();
    if (spawned != 0) throw FileOpenError(path);

    HelperEnd end;
    fcntl(output.get(), F_SETFL, fcntl(output.get(), F_GETFL) | O_NONBLOCK);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            end.outOfTime = true;
            break;
        }
        pollfd ready{output.get(), POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno != EINTR) break;
        if (polled <= 0) continue;
        const ssize_t got = read(output.get(), chunk.data(), chunk.size());
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) break;  // the end of the reply (or an error reading it)
        if (!reader.Feed(chunk.data(), static_cast<size_t>(got))) {
            end.unwanted = true;
            break;
        }
    }
    output.Close();
    if (end.outOfTime || end.unwanted) kill(pid, SIGKILL);
    end.status = Reap(pid, deadline, end.outOfTime);
    end.reply = reader.Finish();
    return end;
}

}  // namespace

DecoderHelper HelperFor(PictureFormat format) {
    return format == PictureFormat::Jpeg ? DecoderHelper::Jpeg : DecoderHelper::Pictures;
}

const char* HelperProgramName(DecoderHelper helper) {
    return helper == DecoderHelper::Jpeg ? "parcept-decode-jpeg" : "parcept-decode";
}

void SetPictureDecoderPath(DecoderHelper helper, const std::string& path) {
    GivenPath(helper) = path;
}

std::string PictureDecoderPath(DecoderHelper helper) {
    if (!GivenPath(helper).empty()) return GivenPath(helper);
    std::filesystem::path folder;
    if (QCoreApplication::instance()) {
        folder = QCoreApplication::applicationDirPath().toStdString();
    } else {
        std::error_code error;
        folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    }
    return (folder / HelperProgramName(helper)).string();
}

QImage DecodeInHelper(PictureFormat format, const QByteArray& bytes) {
    HelperEnd end = RunHelper(PictureDecoderPath(HelperFor(format)), format, bytes);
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
