#include "ServerConnection.h"

#include "HelperSpawn.h"
#include "ServerProtocol.h"

#include <algorithm>
#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using std::chrono::milliseconds;

// How long a server just started may take to load its libraries and say so; a program that
// takes longer is taken for one that is no server.
constexpr milliseconds kServerStart{10000};
// How long a child killed by the loader may take to be reported ended.
constexpr milliseconds kKilledChildGrace{2000};
// How long a server asked to end may take before it is killed.
constexpr milliseconds kServerEndGrace{2000};

int MillisecondsUntil(HelperClock::time_point deadline) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - HelperClock::now());
    return static_cast<int>(std::clamp<milliseconds::rep>(left.count(), 0, 1 << 30));
}

// The next message, with at most one descriptor, until `deadline`; NotYet with `abandoned`
// set as soon as `cancel` (a descriptor to poll, -1 for none) is readable.
Received Await(int socket, HelperClock::time_point deadline, ServerMessage& message,
               Descriptor& fd, int cancel = -1, bool* abandoned = nullptr) {
    for (;;) {
        if (cancel >= 0) {
            pollfd ready[2] = {{socket, POLLIN, 0}, {cancel, POLLIN, 0}};
            const int polled = poll(ready, 2, MillisecondsUntil(deadline));
            if (polled < 0 && errno == EINTR) continue;
            if (polled > 0 && ready[1].revents != 0) {
                if (abandoned) *abandoned = true;
                return Received::NotYet;
            }
            if (polled == 0 && HelperClock::now() < deadline) continue;
            if (polled == 0) return Received::NotYet;
            // The socket has something (or is gone): take it without waiting.
        }
        int fds[1];
        int count = 0;
        const Received got = ReceiveServerMessage(socket, message, fds, 1, count,
                                                  cancel >= 0 ? 0 : MillisecondsUntil(deadline));
        if (got == Received::NotYet && HelperClock::now() < deadline) continue;
        fd = Descriptor(count == 1 ? fds[0] : -1);
        return got;
    }
}

}  // namespace

ServerConnection::~ServerConnection() { Stop(); }

bool ServerConnection::Spawn(const std::string& path) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return false;
    Descriptor ours(ends[0]), theirs(ends[1]);
    // dup2 onto the same number would leave it close-on-exec.
    if (theirs.get() == kServerSocketFd) {
        theirs = Descriptor(fcntl(theirs.get(), F_DUPFD_CLOEXEC, kServerSocketFd + 1));
        if (!theirs) return false;
    }
    pid_t pid = 0;
    if (SpawnHelper(path, {"serve"},
                    {{theirs.get(), kServerSocketFd},
                     {-1, STDIN_FILENO, O_RDONLY},
                     {-1, STDOUT_FILENO, O_WRONLY}},
                    pid) != 0)
        return false;
    pid_ = pid;
    socket_ = std::move(ours);
    ready_ = false;
    path_ = path;
    return true;
}

void ServerConnection::Start(const std::string& path) {
    if (pid_ != 0 && path_ == path) return;
    Stop();
    if (path == failedPath_ || !Spawn(path)) failedPath_ = path;
}

ServerConnection::Readiness ServerConnection::Ready(const std::string& path,
                                                    HelperClock::time_point deadline, int cancel) {
    if (pid_ != 0 && path_ != path) Stop();
    if (ready_) {
        // Between pictures a server says nothing: anything to read means it has gone.
        pollfd gone{socket_.get(), POLLIN, 0};
        if (poll(&gone, 1, 0) == 0) return Readiness::Ready;
        Drop();
    }
    // A server started earlier (by Start) that is gone by now is started once more; one
    // started here that never says Hello is no server.
    for (bool earlier = pid_ != 0;; earlier = false) {
        if (pid_ == 0 && (path == failedPath_ || !Spawn(path))) break;
        ServerMessage hello;
        Descriptor none;
        bool abandoned = false;
        const Received got =
            Await(socket_.get(), std::min(deadline, HelperClock::now() + kServerStart), hello,
                  none, cancel, &abandoned);
        // The server goes on loading; its Hello waits for the next picture.
        if (abandoned) return Readiness::Abandoned;
        if (got == Received::Message && hello.op == ServerOp::Hello && !none) {
            ready_ = true;
            return Readiness::Ready;
        }
        Drop();
        if (!earlier || got != Received::Closed) break;
    }
    failedPath_ = path;
    return Readiness::Unavailable;
}

ServerConnection::Outcome ServerConnection::Decode(const std::string& path, PictureFormat format,
                                                   int picture,
                                                   HelperClock::time_point deadline, ChildEnd& end,
                                                   const std::function<void(pid_t)>& started,
                                                   int cancel) {
    // Everything that may fail to allocate comes before the child starts.
    ReplyReader reader;
    Descriptor input = ChildInput(picture);
    Descriptor reply[2];
    ReplyPipe(reply);
    switch (Ready(path, deadline, cancel)) {
    case Readiness::Ready: break;
    case Readiness::Unavailable: return Outcome::Unavailable;
    case Readiness::Abandoned: return Outcome::Abandoned;
    }

    const int given[2] = {input.get(), reply[1].get()};
    if (!SendServerMessage(socket_.get(),
                           MakeServerMessage(ServerOp::Decode, 0, FormatNumber(format)), given, 2)) {
        Drop();
        return Outcome::Unavailable;
    }
    // The child's copies are the only writers left: the reply ends when the child does.
    input.Close();
    reply[1].Close();

    ServerMessage answer;
    Descriptor child;
    bool abandoned = false;
    if (Await(socket_.get(), deadline, answer, child, cancel, &abandoned) != Received::Message ||
        answer.op != ServerOp::Started || !child) {
        // Given up before the server answered: its answer would come when nobody reads it, so
        // it goes (and its child with it); the next picture starts another.
        if (abandoned) {
            Drop();
            return Outcome::Abandoned;
        }
        // NotStarted leaves a sound server; anything else does not.
        if (answer.op != ServerOp::NotStarted) Drop();
        return Outcome::Unavailable;
    }
    if (started) started(static_cast<pid_t>(answer.value));

    ReadReply(reply[0].get(), deadline, reader, end, cancel);
    reply[0].Close();
    bool killed = false;
    const auto kill = [&] {
        if (!killed) SignalPidfd(child.get(), SIGKILL);
        killed = true;
    };
    // A child given up is killed and its end awaited, which is at once: the server stays.
    if (end.outOfTime || end.unwanted || end.abandoned) kill();
    for (;;) {
        // A child killed because it is no longer wanted gets no more than the grace: nobody
        // waits for the rest of its deadline.
        const auto grace = HelperClock::now() + kKilledChildGrace;
        const auto until = !killed ? deadline : end.abandoned ? grace : std::max(deadline, grace);
        Descriptor none;
        const Received got = Await(socket_.get(), until, answer, none);
        if (got == Received::Message && answer.op == ServerOp::Ended && !none) {
            end.status = answer.value;
            break;
        }
        if (got == Received::NotYet && !killed) {
            // It has closed its output but goes on: the wait for it is over.
            end.outOfTime = true;
            kill();
            continue;
        }
        // The server is gone, or says what it should not.
        kill();
        Drop();
        if (end.abandoned) return Outcome::Abandoned;
        // A child stopped by the wait has its answer already; any other must be decoded again.
        if (!end.outOfTime) return Outcome::Unavailable;
        end.status = -1;
        break;
    }
    if (end.abandoned) return Outcome::Abandoned;
    end.reply = reader.Finish();
    return Outcome::Done;
}

void ServerConnection::Reap(bool kindly) {
    if (pid_ == 0) return;
    if (kindly) {
        const auto until = HelperClock::now() + kServerEndGrace;
        auto pause = std::chrono::microseconds(50);
        for (;;) {
            const pid_t done = waitpid(pid_, nullptr, WNOHANG);
            if (done == pid_ || (done < 0 && errno != EINTR)) {
                pid_ = 0;
                return;
            }
            if (HelperClock::now() >= until) break;
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::microseconds(20000));
        }
    }
    ::kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = 0;
}

void ServerConnection::Stop() {
    // Its end of the socket closes: the server ends by itself.
    socket_.Close();
    ready_ = false;
    Reap(true);
}

void ServerConnection::Drop() {
    socket_.Close();
    ready_ = false;
    Reap(false);
}
