#include "HelperDecoding.h"

#include "ChildRun.h"
#include "Errors.h"
#include "HelperSpawn.h"
#include "PictureLimits.h"
#include "ServerConnection.h"

#include <QCoreApplication>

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

std::string& GivenPath(DecoderHelper helper) {
    static std::string paths[2];
    return paths[helper == DecoderHelper::Jpeg ? 1 : 0];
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

// Waits for the helper to end, until `deadline`; then stops it.
int Reap(pid_t pid, HelperClock::time_point deadline, bool& outOfTime) {
    int status = 0;
    auto pause = std::chrono::microseconds(50);
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return status;
        if (done < 0 && errno != EINTR) return -1;
        if (HelperClock::now() >= deadline) {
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

// One helper of its own for the picture, started for it and ended with it by `deadline`.
ChildEnd RunHelper(const std::string& path, PictureFormat format, int picture,
                   HelperClock::time_point deadline) {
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
    ReadReply(reply[0].get(), deadline, reader, end);
    reply[0].Close();
    if (end.outOfTime || end.unwanted) kill(pid, SIGKILL);
    end.status = Reap(pid, deadline, end.outOfTime);
    end.reply = reader.Finish();
    return end;
}

// Through the decoding server when it can take the picture by `deadline`; nothing when it
// cannot.
std::optional<ChildEnd> RunInServer(const std::string& path, PictureFormat format, int picture,
                                    HelperClock::time_point deadline) {
    Server& server = TheServer();
    const std::lock_guard<std::mutex> hold(server.lock);
    if (!server.used) return std::nullopt;
    ChildEnd end;
    const auto started = [&](pid_t child) {
        if (server.childStarted) server.childStarted(server.connection.Pid(), child);
    };
    if (server.connection.Decode(path, format, picture, deadline, end, started) !=
        ServerConnection::Outcome::Done)
        return std::nullopt;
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

std::string HelperPathFrom(const std::string& programFolder, DecoderHelper helper) {
    const std::filesystem::path folder(programFolder);
    const std::filesystem::path installed = folder / PARCEPT_LIBEXEC_FROM_BIN / HelperProgramName(helper);
    if (::access(installed.c_str(), X_OK) == 0) return installed.lexically_normal().string();
    return (folder / HelperProgramName(helper)).string();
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
    return HelperPathFrom(folder.string(), helper);
}

QImage DecodeInHelper(PictureFormat format, int picture) {
    const DecoderHelper helper = HelperFor(format);
    const std::string path = PictureDecoderPath(helper);
    // A JPEG's own helper starts quickly; the other kinds' helper loads many libraries, which
    // the server has loaded once. Should it be unable to take the picture, a helper of the
    // picture's own does, within what is left of the picture's one deadline: a server that
    // goes away late gives the fallback no fresh wait.
    const HelperClock::time_point deadline =
        HelperClock::now() + std::chrono::milliseconds(kDecoderWaitMilliseconds);
    std::optional<ChildEnd> end;
    if (helper == DecoderHelper::Pictures) end = RunInServer(path, format, picture, deadline);
    if (!end) end = RunHelper(path, format, picture, deadline);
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
