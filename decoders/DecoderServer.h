#pragma once

// The server mode of parcept-decode (see ServerProtocol.h): started once by the picture
// loader, it has its libraries loaded and relocated already when a picture comes, and makes a
// fresh child for each picture by fork alone. The child limits itself (LimitHelper), enters
// its sandbox (Sandbox.h), decodes and ends; its CPU time starts from nothing. The server makes
// no threads, so that a fork copies a process in a sound state, and reads no picture. It has no
// system-call filter of its own (it must fork, and its children set up theirs after the fork);
// it enters the sandbox's namespaces once, at its start, and its children live in them.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Serves requests on `socket` until the loader closes its end (or goes away); the result is
// the server's exit code. `decode` runs in each child with the picture's file as standard
// input and the reply's pipe as standard output, after the limits and inside the sandbox
// (`readableFolders` as EnterSandbox takes them); it gives the child's exit code and is given
// the request's format number. The server dies with the process that started it, and each
// child with the server. What the machine's sandbox lacks goes to standard error once, at the
// start.
int RunDecoderServer(int socket, const std::vector<std::string>& readableFolders,
                     const std::function<int(uint8_t format)>& decode);
