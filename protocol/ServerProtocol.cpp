/*
 * Sends and receives the fixed-size ServerMessage over a packet socket, with up to two descriptors
 * passed as SCM_RIGHTS control data. Opens and signals pidfds through raw system calls. The sender
 * fills in the magic. The receiver accepts a packet only when its size, magic and zero field
 * match, nothing was truncated, and no more descriptors came than the caller takes. Both sides
 * retry calls cut short by a signal.
 */
#include "ServerProtocol.h"

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr uint32_t kMagic = 0x53444350;  // "PCDS"
constexpr int kMaxFds = 2;

}  // namespace

ServerMessage MakeServerMessage(ServerOp op, int32_t value, uint8_t format) {
    ServerMessage message;
    message.magic = kMagic;
    message.op = op;
    message.format = format;
    message.value = value;
    return message;
}

bool SendServerMessage(int socket, const ServerMessage& message, const int* fds, int fdCount) {
    if (fdCount < 0 || fdCount > kMaxFds) return false;
    ServerMessage copy = message;
    iovec part{&copy, sizeof copy};
    // Room for the most descriptors allowed, aligned for cmsghdr so CMSG_FIRSTHDR can point into
    // it.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFds)] = {};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    if (fdCount > 0) {
        header.msg_control = control;
        // The control length covers only the descriptors actually sent, and the receiver counts
        // them from cmsg_len.
        header.msg_controllen = CMSG_SPACE(sizeof(int) * fdCount);
        cmsghdr* rights = CMSG_FIRSTHDR(&header);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(sizeof(int) * fdCount);
        std::memcpy(CMSG_DATA(rights), fds, sizeof(int) * fdCount);
    }
    for (;;) {
        const ssize_t sent = sendmsg(socket, &header, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        // Any error other than EINTR, or a byte count other than the whole message, is reported as
        // failure.
        return sent == static_cast<ssize_t>(sizeof copy);
    }
}

Received ReceiveServerMessage(int socket, ServerMessage& message, int* fds, int maxFds,
                              int& fdCount, int timeoutMs) {
    fdCount = 0;
    if (timeoutMs >= 0) {
        pollfd ready{socket, POLLIN, 0};
        int polled;
        do {
            polled = poll(&ready, 1, timeoutMs);
        } while (polled < 0 && errno == EINTR);
        // A failed poll is treated as a gone peer; a timeout gives NotYet without reading.
        if (polled < 0) return Received::Closed;
        if (polled == 0) return Received::NotYet;
    }
    ServerMessage got;
    iovec part{&got, sizeof got};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFds)] = {};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t size;
    do {
        // MSG_CMSG_CLOEXEC sets close-on-exec as the descriptors arrive, so a child started
        // meanwhile does not inherit them.
        size = recvmsg(socket, &header, MSG_CMSG_CLOEXEC);
    } while (size < 0 && errno == EINTR);
    // A size of 0 is the peer's orderly close.
    if (size <= 0) return Received::Closed;

    int received[kMaxFds];
    int count = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        // The descriptor count comes from the payload length past the header. For example, a
        // cmsg_len of CMSG_LEN(2 * sizeof(int)) gives 2.
        const size_t n = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < n; ++i) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
            // Descriptors beyond the buffer's room are closed at once, since nothing could hand
            // them on.
            if (count < kMaxFds) received[count++] = fd;
            else close(fd);
        }
    }
    // More descriptors than `maxFds` makes the whole message refused, rather than silently
    // dropping some.
    const bool whole = size == static_cast<ssize_t>(sizeof got) &&
                       !(header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) && got.magic == kMagic &&
                       got.zero == 0 && count <= maxFds;
    if (!whole) {
        // Closing what came with a refused packet keeps it from leaking descriptors.
        for (int i = 0; i < count; ++i) close(received[i]);
        return Received::Malformed;
    }
    for (int i = 0; i < count; ++i) fds[i] = received[i];
    fdCount = count;
    message = got;
    return Received::Message;
}

// The raw call returns -1 on failure, and that value is passed on.
int OpenPidfd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0U)); }

bool SignalPidfd(int pidfd, int signal) {
    return syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0U) == 0;
}
