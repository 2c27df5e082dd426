#include "HelperProcess.h"

#include "PictureLimits.h"

#include <cerrno>
#include <csignal>

#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

bool SetLimit(int resource, rlim_t soft, rlim_t hard) {
    const rlimit limit{soft, hard};
    return setrlimit(resource, &limit) == 0;
}

}  // namespace

bool ReplyUnread() {
    // A pipe whose readers are all gone polls as an error for its writer.
    pollfd reply{STDOUT_FILENO, POLLOUT, 0};
    return poll(&reply, 1, 0) == 1 && (reply.revents & POLLERR) != 0;
}

int BeginPictureHelper() {
    // The loader starts it with only these, but it may be started by anything.
    if (close_range(STDERR_FILENO + 1, ~0U, 0) != 0) return kHelperExitIo;
    // The death signal comes when the starting thread ends from now on; a process that ended
    // before has closed the reply's reading end already (a process closes its descriptors
    // before its children are given to another), so nothing is missed in between.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return kHelperExitLimits;
    if (ReplyUnread()) return kHelperExitOrphan;
    if (!LimitHelper()) return kHelperExitLimits;
    return 0;
}

void EndHelper(int code) { _exit(code); }

// The CPU limit stops the helper with SIGXCPU, and a second later with SIGKILL should it
// catch that; a crash or a stop leaves no core file behind.
bool LimitHelper() {
    bool ok = SetLimit(RLIMIT_CPU, kDecoderCpuSeconds, kDecoderCpuSeconds + 1) &&
              SetLimit(RLIMIT_CORE, 0, 0);
    if (kHelperLimitsAddressSpace)
        ok = ok && SetLimit(RLIMIT_AS, kDecoderAddressSpaceBytes, kDecoderAddressSpaceBytes);
    return ok;
}

// At most one byte more than the largest file the loader sends is read.
HelperInput::~HelperInput() {
    if (mapped_) munmap(mapped_, mappedSize_);
}

HelperInput::HelperInput(HelperInput&& other) noexcept
    : mapped_(other.mapped_), mappedSize_(other.mappedSize_), read_(std::move(other.read_)) {
    other.mapped_ = nullptr;
    other.mappedSize_ = 0;
}

std::optional<HelperInput> ReadHelperInput() {
    HelperInput input;
    struct stat info {};
    if (fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        const auto size = static_cast<uint64_t>(info.st_size);
        if (size > TBitmap::kMaxPixelBytes) return std::nullopt;
        void* at = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, STDIN_FILENO, 0);
        if (at != MAP_FAILED) {
            input.mapped_ = static_cast<char*>(at);
            input.mappedSize_ = size;
            return input;
        }
    }
    std::vector<char>& bytes = input.read_;
    constexpr size_t kChunk = size_t{1} << 16;
    for (;;) {
        const size_t used = bytes.size();
        if (used > TBitmap::kMaxPixelBytes) return std::nullopt;
        bytes.resize(used + kChunk);
        const ssize_t got = read(STDIN_FILENO, bytes.data() + used, kChunk);
        if (got < 0 && errno == EINTR) {
            bytes.resize(used);
            continue;
        }
        if (got < 0) return std::nullopt;
        bytes.resize(used + static_cast<size_t>(got));
        if (got == 0) return input;
    }
}

bool WriteHelperOutput(const char* data, size_t size) {
    while (size > 0) {
        const ssize_t put = write(STDOUT_FILENO, data, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        data += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}
