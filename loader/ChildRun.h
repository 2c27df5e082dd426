#pragma once

// The picture loader's side of one decoding child, whichever way it was started (a helper
// started for the picture, or a child of the decoding server): its input, the reading of its
// reply, and what the loader makes of how it ended.

#include "PictureFormat.h"
#include "ReplyReader.h"

#include <QByteArray>
#include <QImage>

#include <chrono>
#include <optional>

using HelperClock = std::chrono::steady_clock;

// Closes a file descriptor when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { Close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int Release();
    void Close();

private:
    int fd_;
};

// A copy of the regular file open at `picture` (from its start to its length, whatever its
// position) in an anonymous close-on-exec file, read from its start: the child's standard
// input, which it reads at its own pace while nothing here waits on a pipe. The bytes are
// copied by the kernel and never pass through this process; holes of the file stay holes.
// OutOfMemoryError when it cannot be made.
Descriptor ChildInput(int picture);

// `bytes` in an anonymous close-on-exec file, read from its start (a picture that is no file
// on disk). OutOfMemoryError when it cannot be made.
Descriptor MemoryFile(const QByteArray& bytes);

// A close-on-exec pipe for the reply: [0] to read, [1] the child's standard output.
// OutOfMemoryError when it cannot be made.
void ReplyPipe(Descriptor (&ends)[2]);

// What became of one child.
struct ChildEnd {
    bool outOfTime = false;   // stopped by the wait for its reply
    bool unwanted = false;    // stopped because its reply was refused
    bool abandoned = false;   // the picture is no longer wanted (DecodeCancel)
    int status = 0;           // as waitpid gives it; -1 when it could not be had
    std::optional<PictureReply> reply;
};

// Reads the reply from `output` into `reader` until it ends, `deadline` passes (outOfTime),
// the reader refuses it (unwanted) or `cancel` (a descriptor to poll, -1 for none) becomes
// readable (abandoned).
void ReadReply(int output, HelperClock::time_point deadline, ReplyReader& reader, ChildEnd& end,
               int cancel = -1);

// The picture of a child that ended as `end` says, or the error of its kind (see
// DecodeInHelper).
QImage JudgeChildEnd(PictureFormat format, ChildEnd& end);
