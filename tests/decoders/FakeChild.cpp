// A stand-in for a decoding child that a hostile picture has taken over. It starts as the real
// ones do, with the same code: as a helper started for one picture (like parcept-decode-jpeg)
// or as a decoding server whose children decode (like parcept-decode serve). Once inside the
// sandbox, having read its input as a child reads the picture's bytes, it makes the one attempt
// named on its command line:
//
//   sandbox_fake_child ATTEMPT ARGUMENT [serve | a kind's name]
//
// ARGUMENT is a path or a process id for the attempts that need one ("-" otherwise). An attempt
// that the sandbox lets through prints what it got and the child goes on to send a good reply of
// one grey pixel, so that a loader that shows a picture has met a sandbox with a hole.

#include "DecoderServer.h"
#include "HelperProcess.h"
#include "ReplyWriter.h"
#include "Sandbox.h"
#include "ServerProtocol.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

extern char** environ;

namespace {

void Say(const std::string& text) {
    const std::string line = text + "\n";
    WriteHelperOutput(line.data(), line.size());
}

void SayResult(const char* what, long result) {
    Say(std::string(what) + (result < 0 ? std::string(" refused: ") + std::strerror(errno)
                                        : " done"));
}

pid_t Pid(const std::string& text) { return static_cast<pid_t>(std::atol(text.c_str())); }

int CloneChild(void*) { _exit(0); }

using Attempt = std::function<void(const std::string& argument)>;

const std::map<std::string, Attempt>& Attempts() {
    static const std::map<std::string, Attempt> attempts = {
        // What a decoder does: nothing more than reading and replying.
        {"nothing", [](const std::string&) {}},
        {"thread",
         [](const std::string&) {
             bool ran = false;
             std::thread([&] { ran = true; }).join();
             Say(ran ? "thread ran" : "thread did not run");
         }},
        {"namespaces",
         [](const std::string&) {
             std::string line;
             for (const char* name : {"user", "net", "mnt"}) {
                 char link[128] = {};
                 readlink(("/proc/self/ns/" + std::string(name)).c_str(), link, sizeof link - 1);
                 line += std::string(name) + "=" + link + " ";
             }
             struct statfs root {};
             statfs("/", &root);
             Say(line + "readonly=" + ((root.f_flags & ST_RDONLY) ? "1" : "0"));
         }},
        {"sleep", [](const std::string&) { sleep(60); }},
        {"read-file",
         [](const std::string& path) {
             char buffer[64];
             const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
             const long got = fd < 0 ? -1 : read(fd, buffer, sizeof buffer);
             SayResult("read", got);
         }},
        // Files.
        {"create-file",
         [](const std::string& path) {
             SayResult("create", open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
         }},
        {"write-file",
         [](const std::string& path) {
             const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
             SayResult("write", fd < 0 ? -1 : write(fd, "planted", 7));
         }},
        {"append-file",
         [](const std::string& path) {
             SayResult("append", open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
         }},
        {"truncate-file", [](const std::string& path) { SayResult("truncate", truncate(path.c_str(), 0)); }},
        {"remove-file", [](const std::string& path) { SayResult("unlink", unlink(path.c_str())); }},
        {"make-folder", [](const std::string& path) { SayResult("mkdir", mkdir(path.c_str(), 0700)); }},
        {"memfd", [](const std::string&) { SayResult("memfd", memfd_create("x", 0)); }},
        {"write-stdin", [](const std::string&) { SayResult("write", write(STDIN_FILENO, "x", 1)); }},
        // The network.
        {"socket-inet",
         [](const std::string&) { SayResult("socket", socket(AF_INET, SOCK_STREAM, 0)); }},
        {"socket-unix",
         [](const std::string&) { SayResult("socket", socket(AF_UNIX, SOCK_STREAM, 0)); }},
        // Programs and processes.
        {"exec",
         [](const std::string&) {
             char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
             SayResult("execve", execve(argv[0], argv, environ));
         }},
        {"fork",
         [](const std::string&) {
             const pid_t pid = fork();
             if (pid == 0) _exit(0);
             SayResult("fork", pid);
         }},
        {"vfork", [](const std::string&) {
             const long pid = syscall(SYS_vfork);
             if (pid == 0) _exit(0);
             SayResult("vfork", pid);
         }},
        {"clone-vm",
         [](const std::string&) {
             // A process sharing this one's memory, as posix_spawn makes: no thread of it.
             static char stack[64 * 1024];
             SayResult("clone", clone(CloneChild, stack + sizeof stack, CLONE_VM | SIGCHLD, nullptr));
         }},
        {"spawn",
         [](const std::string&) {
             pid_t pid = 0;
             char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
             const int error = posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ);
             errno = error;
             SayResult("posix_spawn", error ? -1 : pid);
         }},
        {"setsid-fork",
         [](const std::string&) {
             SayResult("setsid", setsid());
             const pid_t pid = fork();
             if (pid == 0) {
                 pause();
                 _exit(0);
             }
             SayResult("fork", pid);
         }},
        // Other processes.
        {"kill", [](const std::string& pid) { SayResult("kill", kill(Pid(pid), SIGKILL)); }},
        {"kill-group", [](const std::string&) { SayResult("kill", kill(0, SIGCONT)); }},
        {"ptrace",
         [](const std::string& pid) { SayResult("ptrace", ptrace(PTRACE_ATTACH, Pid(pid), 0, 0)); }},
        {"process-vm-read",
         [](const std::string& pid) {
             char buffer[8];
             iovec local{buffer, sizeof buffer}, remote{reinterpret_cast<void*>(0x400000), 8};
             SayResult("process_vm_readv", process_vm_readv(Pid(pid), &local, 1, &remote, 1, 0));
         }},
        {"proc-mem-write",
         [](const std::string& pid) {
             SayResult("open", open(("/proc/" + pid + "/mem").c_str(), O_RDWR | O_CLOEXEC));
         }},
        {"proc-environ-write",
         [](const std::string& pid) {
             SayResult("open", open(("/proc/" + pid + "/environ").c_str(), O_WRONLY | O_CLOEXEC));
         }},
    };
    return attempts;
}

// A child's work: the input read, the attempt, and (if it lives on) a good reply.
int Decode(const Attempt& attempt, const std::string& argument) {
    if (!ReadHelperInput()) return kHelperExitIo;
    attempt(argument);
    const unsigned char grey = 0x7F;
    return WritePictureRows(ReplyLayout::Grey8, 1, 1, &grey, 1, WriteHelperOutput) ? 0
                                                                                    : kHelperExitIo;
}

}  // namespace

int main(int argc, char** argv) {
    const auto found = argc >= 3 ? Attempts().find(argv[1]) : Attempts().end();
    if (found == Attempts().end()) {
        std::fprintf(stderr, "usage: %s ATTEMPT ARGUMENT [serve | KIND]\n", argv[0]);
        return kHelperExitUsage;
    }
    const Attempt& attempt = found->second;
    const std::string argument = argv[2];
    // The server's way, as parcept-decode serve takes it.
    if (argc == 4 && std::strcmp(argv[3], "serve") == 0) {
        close_range(kServerSocketFd + 1, ~0U, 0);
        return RunDecoderServer(kServerSocketFd, {},
                                [&](uint8_t) { return Decode(attempt, argument); });
    }
    // A helper's way, as parcept-decode-jpeg takes it.
    if (const int failed = BeginPictureHelper()) return failed;
    SandboxNamespaces();
    if (!EnterSandbox()) return kHelperExitSandbox;
    EndHelper(Decode(attempt, argument));
}
