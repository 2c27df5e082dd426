#include "HelperDecoding.h"

#include "ChildRun.h"
#include "DecodeCancel.h"
#include "Errors.h"
#include "HelperSpawn.h"
#include "PictureLimits.h"
#include "ServerConnection.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The helpers' paths given by SetPictureDecoderPath; read by every decoding thread.
struct GivenPaths {
    std::mutex lock;
    std::string paths[2];
    std::string& operator[](DecoderHelper helper) {
        return paths[helper == DecoderHelper::Jpeg ? 1 : 0];
    }
};

GivenPaths& Given() {
    static GivenPaths given;
    return given;
}

// The decoding server of this process and what may use it; one picture at a time goes
// through it.
struct Server {
    std::mutex lock;
    ServerConnection connection;
    bool used = true;
    std::function<void(pid_t, pid_t)> childStarted;
};

Server& TheServer() {
    static Server server;
    return server;
}

// Waits for the helper to end, until `deadline` or until the picture is given up; then stops
// it.
int Reap(pid_t pid, HelperClock::time_point deadline, ChildEnd& end, const DecodeCancel* cancel) {
    int status = 0;
    auto pause = std::chrono::microseconds(50);
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return status;
        if (done < 0 && errno != EINTR) return -1;
        const bool givenUp = cancel && cancel->Raised();
        if (givenUp || HelperClock::now() >= deadline) {
            (givenUp ? end.abandoned : end.outOfTime) = true;
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return status;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
}

// One helper of its own for the picture, started for it and ended with it by `deadline`.
ChildEnd RunHelper(const std::string& path, PictureFormat format, int picture,
                   HelperClock::time_point deadline, const DecodeCancel* cancel) {
    // Everything that may fail to allocate comes before the helper starts, so that nothing
    // can leave it unwaited for.
    ReplyReader reader;
    Descriptor input = ChildInput(picture);
    Descriptor reply[2];
    ReplyPipe(reply);

    pid_t pid = 0;
    const int spawned = SpawnHelper(path, {FormatName(format)},
                                    {{input.get(), STDIN_FILENO}, {reply[1].get(), STDOUT_FILENO}},
                                    pid);
    input.Close();
    reply[1].Close();
    if (spawned != 0) throw FileOpenError(path);

    ChildEnd end;
    ReadReply(reply[0].get(), deadline, reader, end, CancelFd(cancel));
    reply[0].Close();
    if (end.outOfTime || end.unwanted || end.abandoned) kill(pid, SIGKILL);
    end.status = Reap(pid, deadline, end, cancel);
    if (end.abandoned) throw DecodingAbandoned();
    end.reply = reader.Finish();
    return end;
}

// Through the decoding server when it can take the picture by `deadline`; nothing when it
// cannot.
std::optional<ChildEnd> RunInServer(const std::string& path, PictureFormat format, int picture,
                                    HelperClock::time_point deadline,
                                    const DecodeCancel* cancel) {
    Server& server = TheServer();
    // A server busy with another thread's picture cannot take this one now: a helper of its
    // own does, rather than a wait for the other picture's end.
    const std::unique_lock<std::mutex> hold(server.lock, std::try_to_lock);
    if (!hold || !server.used) return std::nullopt;
    ChildEnd end;
    const auto started = [&](pid_t child) {
        if (server.childStarted) server.childStarted(server.connection.Pid(), child);
    };
    switch (server.connection.Decode(path, format, picture, deadline, end, started,
                                     CancelFd(cancel))) {
    case ServerConnection::Outcome::Done: return end;
    case ServerConnection::Outcome::Unavailable: return std::nullopt;
    case ServerConnection::Outcome::Abandoned: break;
    }
    throw DecodingAbandoned();
}

}  // namespace

DecoderHelper HelperFor(PictureFormat format) {
    return format == PictureFormat::Jpeg ? DecoderHelper::Jpeg : DecoderHelper::Pictures;
}

const char* HelperProgramName(DecoderHelper helper) {
    return helper == DecoderHelper::Jpeg ? "parcept-decode-jpeg" : "parcept-decode";
}

void SetPictureDecoderPath(DecoderHelper helper, const std::string& path) {
    GivenPaths& given = Given();
    const std::lock_guard<std::mutex> hold(given.lock);
    given[helper] = path;
}

std::string HelperPathFrom(const std::string& programFolder, DecoderHelper helper) {
    const std::filesystem::path folder(programFolder);
    const std::filesystem::path installed = folder / PARCEPT_LIBEXEC_FROM_BIN / HelperProgramName(helper);
    if (::access(installed.c_str(), X_OK) == 0) return installed.lexically_normal().string();
    return (folder / HelperProgramName(helper)).string();
}

std::string PictureDecoderPath(DecoderHelper helper) {
    {
        GivenPaths& given = Given();
        const std::lock_guard<std::mutex> hold(given.lock);
        if (!given[helper].empty()) return given[helper];
    }
    // The running program's folder, found once (it is asked from the decoding threads, which
    // must not touch the application object the window's thread owns).
    static const std::filesystem::path folder = [] {
        std::error_code error;
        return std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    }();
    return HelperPathFrom(folder.string(), helper);
}

QImage DecodeInHelper(PictureFormat format, int picture, const DecodeCancel* cancel) {
    const DecoderHelper helper = HelperFor(format);
    const std::string path = PictureDecoderPath(helper);
    // A JPEG's own helper starts quickly; the other kinds' helper loads many libraries, which
    // the server has loaded once. Should it be unable to take the picture, a helper of the
    // picture's own does, within what is left of the picture's one deadline: a server that
    // goes away late gives the fallback no fresh wait.
    const HelperClock::time_point deadline =
        HelperClock::now() + std::chrono::milliseconds(kDecoderWaitMilliseconds);
    if (cancel && cancel->Raised()) throw DecodingAbandoned();
    std::optional<ChildEnd> end;
    if (helper == DecoderHelper::Pictures)
        end = RunInServer(path, format, picture, deadline, cancel);
    if (!end) {
        if (cancel && cancel->Raised()) throw DecodingAbandoned();
        end = RunHelper(path, format, picture, deadline, cancel);
    }
    return JudgeChildEnd(format, *end);
}

void StartDecodingServer() {
    Server& server = TheServer();
    const std::lock_guard<std::mutex> hold(server.lock);
    if (server.used) server.connection.Start(PictureDecoderPath(DecoderHelper::Pictures));
}

void StopDecodingServer() {
    Server& server = TheServer();
    const std::lock_guard<std::mutex> hold(server.lock);
    server.connection.Stop();
}

pid_t DecodingServerPid() {
    Server& server = TheServer();
    const std::lock_guard<std::mutex> hold(server.lock);
    return server.connection.Pid();
}

void UseDecodingServer(bool use) {
    Server& server = TheServer();
    const std::lock_guard<std::mutex> hold(server.lock);
    server.used = use;
    if (!use) server.connection.Stop();
}

void SetDecodingChildStarted(std::function<void(pid_t, pid_t)> started) {
    Server& server = TheServer();
    const std::lock_guard<std::mutex> hold(server.lock);
    server.childStarted = std::move(started);
}
