#pragma once

// The confinement of a decoding child, the process that reads one picture's bytes: whatever a
// hostile file makes of it, it can read its standard input, write its standard output and
// error, read the system's libraries and fonts, and nothing else. Plain C++ (on libseccomp),
// like the JPEG helper.
//
// Three layers, set up in this order:
//  1. Namespaces (SandboxNamespaces): a new user namespace, and in it a new network namespace
//     (no interface, no abstract Unix sockets of the machine) and a new mount namespace whose
//     every mount is made read-only. Must be done while the process has one thread. Kernels or
//     machines that refuse unprivileged user namespaces (a chroot, a container) go without.
//  2. File rules (Landlock, in EnterSandbox): files may only be opened for reading, and only
//     below the system's library, font and configuration folders, the folders of the libraries
//     already loaded, the program's own file and the process's own /proc entry: not the user's
//     files, not another process's /proc entry. Kernels without Landlock go without.
//  3. The system-call filter (seccomp, in EnterSandbox), with no_new_privs: an allow-list; any
//     other call kills the process at once (SIGSYS). It cannot be done without: when the kernel
//     cannot filter, EnterSandbox fails and the child must not decode.

#include <string>
#include <vector>

// What a sandbox set up here has, as far as the kernel allowed.
struct SandboxLayers {
    bool namespaces = false;
    bool fileRules = false;
    bool filter = false;
    std::string namespacesWhy;  // why there are no namespaces (the failing call and its error)
};

// Layer 1. True when the namespaces are in place; otherwise `why` says what failed. Nothing of
// the process changes when it fails.
bool SandboxNamespaces(std::string* why = nullptr);

// Whether this kernel has what layers 2 and 3 need (nothing is changed).
bool SandboxFilterAvailable();
bool SandboxFileRulesAvailable();

// Layers 2 and 3, for the rest of the process's life: after this only the calls of the
// allow-list work. `readableFolders` are read-only folders besides the ones found here (Qt's
// plugins, say). False when the filter could not be put in place: the process must not go on
// to decode (a missing Landlock is no failure). The process should have no descriptors but
// standard input, output and error by then, and one thread: the filter reaches every thread,
// the file rules only the calling one.
bool EnterSandbox(const std::vector<std::string>& readableFolders = {},
                  SandboxLayers* layers = nullptr);

// One line that says what this machine's sandbox lacks, for the log; empty when it has every
// layer. `layers` as a set-up found them.
std::string SandboxShortfall(const SandboxLayers& layers);
