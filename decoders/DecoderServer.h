#pragma once

// The server mode of parcept-decode (see ServerProtocol.h): started once by the picture
// loader, it has its libraries loaded and relocated already when a picture comes, and makes a
// fresh child for each picture by fork alone. The child limits itself (LimitHelper), decodes
// and ends; its CPU time starts from nothing. The server makes no threads, so that a fork
// copies a process in a sound state, and reads no picture.

#include <cstdint>
#include <functional>

// Serves requests on `socket` until the loader closes its end (or goes away); the result is
// the server's exit code. `decode` runs in each child with the picture's file as standard
// input and the reply's pipe as standard output, after the limits; it gives the child's exit
// code and is given the request's format number. The server dies with the process that
// started it, and each child with the server.
int RunDecoderServer(int socket, const std::function<int(uint8_t format)>& decode);
