#pragma once

// The loader's connection to the decoding server: starting it, and one picture's child in it.

#include "ChildRun.h"

#include <functional>
#include <string>

#include <sys/types.h>

// The picture loader's side of the decoding server (DecoderServer.h): it starts
// parcept-decode as a server, hands it each picture and reads the reply of the child made for
// it. It holds no picture state between pictures; a server that is gone is replaced.
class ServerConnection {
public:
    ServerConnection() = default;
    ~ServerConnection();
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    // Starts the server at `path` when none runs from there, without waiting for it to be
    // ready (its libraries load while the program goes on).
    void Start(const std::string& path);

    // Ends the server, if one runs, and waits for it to go.
    void Stop();

    // The server's process, or 0 when none has been started since it was last seen gone.
    pid_t Pid() const { return pid_; }

    enum class Outcome {
        Done,         // `end` says how the picture's child ended
        Unavailable,  // no server took the picture, or it went away before the child's end:
                      // nothing of the picture is to be used
        Abandoned,    // the cancel descriptor became readable: the child is killed and gone
    };

    // Decodes the file open at `picture` (see ChildInput) as `format` in a fresh child of the
    // server at `path` (started first when none runs from there), until `deadline`. `started`
    // is called with the child's pid once it runs. A path whose program did not become a
    // server is not tried again. Every wait also watches `cancel` (a descriptor to poll, -1
    // for none): once it is readable the child is killed and reaped, and Abandoned comes back.
    Outcome Decode(const std::string& path, PictureFormat format, int picture,
                   HelperClock::time_point deadline, ChildEnd& end,
                   const std::function<void(pid_t)>& started, int cancel = -1);

private:
    enum class Readiness { Ready, Unavailable, Abandoned };
    bool Spawn(const std::string& path);
    Readiness Ready(const std::string& path, HelperClock::time_point deadline, int cancel);
    // Kills the server at once (it is gone or cannot be trusted) and reaps it.
    void Drop();
    void Reap(bool kindly);

    pid_t pid_ = 0;
    Descriptor socket_;
    bool ready_ = false;       // its Hello has come
    std::string path_;         // the program it runs
    std::string failedPath_;   // a program that did not become a server
};
