#pragma once

// How the picture loader talks to parcept-decode started as a decoding server ("serve"). They
// share a Unix socket of packets (SOCK_SEQPACKET), the server's end at kServerSocketFd. Each
// packet is one ServerMessage with at most two descriptors beside it:
//
//   server -> loader  Hello                        once, when the server is ready
//   loader -> server  Decode (format)              with the picture's file and the reply's
//                                                  pipe: the child's standard input and output
//   server -> loader  Started (child's pid)        with a pidfd of the child, or
//                     NotStarted (errno)           when no child could be made
//   server -> loader  Ended (wait status)          when that child has ended
//
// One picture at a time: the loader sends the next Decode only after Ended. The server never
// reads the picture; only the child, which limits itself first, does.

#include <cstdint>

#include <sys/types.h>

inline constexpr int kServerSocketFd = 3;

enum class ServerOp : uint8_t { Hello = 1, Decode = 2, Started = 3, NotStarted = 4, Ended = 5 };

struct ServerMessage {
    uint32_t magic = 0;
    ServerOp op = ServerOp::Hello;
    uint8_t format = 0;  // Decode: the format's number (PictureFormat)
    uint16_t zero = 0;
    int32_t value = 0;   // Started: pid; NotStarted: errno; Ended: wait status
};

// A message of `op` with `value`, ready to send.
ServerMessage MakeServerMessage(ServerOp op, int32_t value = 0, uint8_t format = 0);

// Sends one message and up to two descriptors (the receiver gets copies). False when the
// other end is gone or the send failed; never raises SIGPIPE.
bool SendServerMessage(int socket, const ServerMessage& message, const int* fds = nullptr,
                       int fdCount = 0);

enum class Received { Message, Closed, Malformed, NotYet };

// Receives one message; descriptors that come with it are close-on-exec, the first `maxFds`
// of them go to `fds` (their count to `fdCount`) and any more are closed. Closed: the other
// end is gone (or the socket failed). Malformed: not a message of ours (its descriptors are
// closed). With `timeoutMs` >= 0 it waits at most that long, then gives NotYet.
Received ReceiveServerMessage(int socket, ServerMessage& message, int* fds, int maxFds,
                              int& fdCount, int timeoutMs = -1);

// A pidfd of process `pid` (close-on-exec), or -1. Through the system call itself: the C
// library's declarations of these are not usable from C++ everywhere.
int OpenPidfd(pid_t pid);
// Sends `signal` to the process of `pidfd`; false when it could not (it has ended, say).
bool SignalPidfd(int pidfd, int signal);
