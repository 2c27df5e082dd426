#pragma once

// How the picture loader starts a helper program (a helper for one picture, or the decoding
// server): with the descriptors it is given and no other, and with the part of the window's
// environment a decoder can use, nothing else of it.

#include <string>
#include <vector>

#include <sys/types.h>

// What becomes a descriptor of the helper: a descriptor of this process put at `target`, or
// /dev/null opened with `flags` when `fd` is -1.
struct HelperDescriptor {
    int fd;
    int target;
    int flags = 0;
};

// Starts `path` with arguments `args` (after the program's name). The helper's descriptors are
// `given`, standard error (shared with this process) and nothing else; its environment keeps
// only the variables a decoder's libraries read (HelperEnvironment). Gives the error number
// of a failure, 0 with `pid` set otherwise.
int SpawnHelper(const std::string& path, const std::vector<std::string>& args,
                const std::vector<HelperDescriptor>& given, pid_t& pid);

// Whether an environment entry ("NAME=value") goes to the helpers: the locale, the home and
// XDG folders and fontconfig's variables (where fonts and their caches are; Qt looks for the
// runtime folder and makes one when none is named), the library path,
// Qt's variables and the sanitizers' options. Not the rest: a helper taken over by a hostile
// picture is not to learn the window's secrets, tokens or sockets.
bool HelperEnvironment(const char* entry);
