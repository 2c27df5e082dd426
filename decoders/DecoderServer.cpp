#include "DecoderServer.h"

#include "HelperProcess.h"
#include "Sandbox.h"
#include "ServerProtocol.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void CloseAll(const int* fds, int count) {
    for (int i = 0; i < count; ++i) close(fds[i]);
}

// In the child: the picture's file and the reply's pipe become standard input and output,
// every other descriptor goes, and the limits and the sandbox are set before any byte is read.
[[noreturn]] void RunChild(pid_t server, int input, int output, uint8_t format,
                           const std::vector<std::string>& readableFolders,
                           const std::function<int(uint8_t)>& decode) {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != server) _exit(kHelperExitLimits);
    // Standard input and output are open in the server (on /dev/null), so neither arrived
    // as one of them.
    if (dup2(input, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0) _exit(kHelperExitIo);
    if (close_range(STDERR_FILENO + 1, ~0U, 0) != 0) _exit(kHelperExitIo);
    // The CPU-time limit must reach it whatever the window's process had blocked.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGXCPU, SIG_DFL);
    if (!LimitHelper()) _exit(kHelperExitLimits);
    if (!EnterSandbox(readableFolders)) _exit(kHelperExitSandbox);
    // _exit: nothing of the server's (its exit handlers, its buffers) runs twice.
    EndHelper(decode(format));
}

// The children's namespaces, made once for all of them while the server has one thread; what
// this machine's sandbox lacks, said once.
void PrepareSandbox() {
    SandboxLayers layers;
    layers.namespaces = SandboxNamespaces(&layers.namespacesWhy);
    layers.fileRules = SandboxFileRulesAvailable();
    layers.filter = SandboxFilterAvailable();
    const std::string shortfall = SandboxShortfall(layers);
    if (!shortfall.empty()) std::fprintf(stderr, "parcept-decode: %s\n", shortfall.c_str());
}

// Waits for the child to end, and gives its wait status; nothing when the loader went away
// first (the child is then killed and reaped all the same).
std::optional<int> AwaitChild(int socket, pid_t pid, int pidfd) {
    pollfd watched[2] = {{pidfd, POLLIN, 0}, {socket, POLLIN, 0}};
    bool loaderGone = false;
    for (;;) {
        const int polled = poll(watched, 2, -1);
        if (polled < 0 && errno == EINTR) continue;
        if (polled < 0 || watched[1].revents != 0) {
            // Nothing may come from the loader while a child runs: it has gone away.
            loaderGone = true;
            kill(pid, SIGKILL);
        }
        if (polled < 0 || watched[0].revents != 0 || loaderGone) break;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (loaderGone) return std::nullopt;
    return status;
}

}  // namespace

int RunDecoderServer(int socket, const std::vector<std::string>& readableFolders,
                     const std::function<int(uint8_t format)>& decode) {
    // Ends with the process that started it, even if that one could not say goodbye: from now
    // on by the death signal; if it is gone already, the Hello below finds its socket closed.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return kHelperExitLimits;
    // A pidfd of each child lets the loader stop it without any doubt which process it is;
    // a system without them gets no server (the loader then starts a helper per picture).
    const int own = OpenPidfd(getpid());
    if (own < 0) return kHelperExitLimits;
    close(own);
    PrepareSandbox();
    if (!SendServerMessage(socket, MakeServerMessage(ServerOp::Hello))) return 0;

    const pid_t server = getpid();
    for (;;) {
        ServerMessage request;
        int fds[2];
        int fdCount = 0;
        const Received received = ReceiveServerMessage(socket, request, fds, 2, fdCount);
        if (received == Received::Closed) return 0;
        if (received != Received::Message || request.op != ServerOp::Decode || fdCount != 2) {
            CloseAll(fds, fdCount);
            if (!SendServerMessage(socket, MakeServerMessage(ServerOp::NotStarted, EINVAL)))
                return 0;
            continue;
        }

        const pid_t pid = fork();
        if (pid == 0) RunChild(server, fds[0], fds[1], request.format, readableFolders, decode);
        const int forkError = errno;
        // The child's copies are the only ones left: the reply's pipe ends when the child does.
        CloseAll(fds, fdCount);
        if (pid < 0) {
            if (!SendServerMessage(socket, MakeServerMessage(ServerOp::NotStarted, forkError)))
                return 0;
            continue;
        }
        const int pidfd = OpenPidfd(pid);
        if (pidfd < 0 ||
            !SendServerMessage(socket, MakeServerMessage(ServerOp::Started, pid), &pidfd, 1)) {
            kill(pid, SIGKILL);
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            if (pidfd < 0) {
                const bool told = SendServerMessage(
                    socket, MakeServerMessage(ServerOp::NotStarted, ECHILD));
                if (told) continue;
            }
            if (pidfd >= 0) close(pidfd);
            return 0;
        }
        const std::optional<int> status = AwaitChild(socket, pid, pidfd);
        close(pidfd);
        if (!status) return 0;
        if (!SendServerMessage(socket, MakeServerMessage(ServerOp::Ended, *status))) return 0;
    }
}
