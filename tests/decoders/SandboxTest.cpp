// The decoding children's sandbox, proved on a stand-in for a child that a hostile picture has
// taken over (FakeChild.cpp): it enters the sandbox as the real helpers do, then tries one
// forbidden thing. Each try must kill it with SIGSYS and leave nothing behind; the work of a
// decoder must go through.

#include "HelperProcess.h"
#include "Sandbox.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <csignal>
#include <fstream>
#include <ostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What is in the pipe now, without waiting: a process left behind could hold it open for ever.
std::string ReadWaiting(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return text;
        text.append(buffer, static_cast<size_t>(got));
    }
}

std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Ended {
    int status = 0;
    std::string output;  // its standard output: what the attempt printed, then the reply
};

// Runs the fake child as a helper started for one picture, its standard input a short file.
Ended RunFake(const std::string& attempt, const std::string& argument) {
    int reply[2];
    EXPECT_EQ(pipe2(reply, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, reply[1], STDOUT_FILENO);
    std::vector<std::string> args = {PARCEPT_FAKE_CHILD, attempt, argument, "jpeg"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, PARCEPT_FAKE_CHILD, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(reply[1]);
    // Its output is a few lines at most, which the pipe holds until it has ended.
    Ended ended;
    while (waitpid(pid, &ended.status, 0) < 0 && errno == EINTR) {
    }
    ended.output = ReadWaiting(reply[0]);
    close(reply[0]);
    return ended;
}

bool KilledBy(int status, int signal) { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }

// A process of the test's own for the fake to aim at; killed and reaped at the end.
class Victim {
public:
    Victim() : pid_(fork()) {
        if (pid_ == 0) {
            for (;;) pause();
        }
    }
    ~Victim() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }
    // Alive, not stopped, traced by nobody.
    bool Untouched() const {
        if (waitpid(pid_, nullptr, WNOHANG) != 0) return false;
        const std::string status = FileText("/proc/" + std::to_string(pid_) + "/status");
        return status.find("TracerPid:\t0\n") != std::string::npos &&
               status.find("State:\tS") != std::string::npos;
    }

private:
    pid_t pid_;
};

// Whether this kernel lets this process make a user namespace (a child tries).
bool NamespacesAllowed() {
    const pid_t pid = fork();
    if (pid == 0) _exit(SandboxNamespaces() ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string OwnNamespace(const char* name) {
    char link[128] = {};
    readlink(("/proc/self/ns/" + std::string(name)).c_str(), link, sizeof link - 1);
    return link;
}

// The test process's way of saying which argument an attempt takes.
enum class Aim { None, OldFile, NewFile, Victim };

struct Forbidden {
    const char* attempt;
    Aim aim;
    friend std::ostream& operator<<(std::ostream& out, const Forbidden& f) {
        return out << f.attempt;
    }
};

}  // namespace

class DecoderSandboxForbidden : public testing::TestWithParam<Forbidden> {};

TEST_P(DecoderSandboxForbidden, KillsTheChildAndLeavesNothing) {
    const Forbidden& forbidden = GetParam();
    TempDir folder;
    const std::string oldFile = folder.File("kept.txt"), newFile = folder.File("planted.txt");
    { std::ofstream(oldFile) << "original"; }
    Victim victim;
    const std::string argument = forbidden.aim == Aim::OldFile ? oldFile
                                 : forbidden.aim == Aim::NewFile ? newFile
                                 : forbidden.aim == Aim::Victim  ? std::to_string(victim.pid())
                                                                 : "-";
    const Ended ended = RunFake(forbidden.attempt, argument);

    EXPECT_TRUE(KilledBy(ended.status, SIGSYS)) << "status " << ended.status;
    // Killed in the call itself: it printed nothing of the call's result and sent no reply.
    EXPECT_EQ(ended.output, "");
    EXPECT_EQ(FileText(oldFile), "original");
    EXPECT_FALSE(std::filesystem::exists(newFile));
    EXPECT_TRUE(victim.Untouched());
    // No process of its making is left: the fake had no child to leave.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), 0);  // the victim only, still running
}

INSTANTIATE_TEST_SUITE_P(
    Call, DecoderSandboxForbidden,
    testing::Values(Forbidden{"create-file", Aim::NewFile}, Forbidden{"write-file", Aim::OldFile},
                    Forbidden{"append-file", Aim::OldFile}, Forbidden{"truncate-file", Aim::OldFile},
                    Forbidden{"remove-file", Aim::OldFile}, Forbidden{"make-folder", Aim::NewFile},
                    Forbidden{"memfd", Aim::None}, Forbidden{"write-stdin", Aim::None},
                    Forbidden{"socket-inet", Aim::None}, Forbidden{"socket-unix", Aim::None},
                    Forbidden{"exec", Aim::None}, Forbidden{"fork", Aim::None},
                    Forbidden{"vfork", Aim::None}, Forbidden{"clone-vm", Aim::None},
                    Forbidden{"spawn", Aim::None}, Forbidden{"setsid-fork", Aim::None},
                    Forbidden{"kill", Aim::Victim}, Forbidden{"kill-group", Aim::None},
                    Forbidden{"ptrace", Aim::Victim}, Forbidden{"process-vm-read", Aim::Victim},
                    Forbidden{"proc-mem-write", Aim::Victim},
                    Forbidden{"proc-environ-write", Aim::Victim}),
    [](const testing::TestParamInfo<Forbidden>& info) {
        std::string name = info.param.attempt;
        for (char& c : name)
            if (c == '-') c = '_';
        return name;
    });

TEST(DecoderSandbox, LetsADecodersWorkThrough) {
    // Reading its input, writing its reply, threads, the system's files.
    for (const char* attempt : {"nothing", "thread"}) {
        const Ended ended = RunFake(attempt, "-");
        EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0)
            << attempt << ": status " << ended.status;
        EXPECT_NE(ended.output.find("PCDR"), std::string::npos) << attempt;
    }
    EXPECT_EQ(RunFake("thread", "-").output.substr(0, 11), "thread ran\n");
    EXPECT_EQ(RunFake("read-file", "/usr/lib/os-release").output.substr(0, 10), "read done\n");
}

TEST(DecoderSandbox, ReadsOnlyTheSystemsFiles) {
    if (!SandboxFileRulesAvailable()) GTEST_SKIP() << "this kernel has no Landlock";
    TempDir folder;
    const std::string secret = folder.File("secret.txt");
    { std::ofstream(secret) << "secret"; }
    Victim victim;
    // Refused, not killed: a library that looks for a file where it may not read goes on.
    for (const std::string& path :
         {secret, "/proc/" + std::to_string(victim.pid()) + "/environ",
          "/proc/" + std::to_string(getpid()) + "/mem"}) {
        const Ended ended = RunFake("read-file", path);
        EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0) << path;
        EXPECT_EQ(ended.output.substr(0, ended.output.find('\n')),
                  "read refused: Permission denied")
            << path;
    }
    EXPECT_EQ(RunFake("read-file", "/proc/self/status").output.substr(0, 10), "read done\n");
}

TEST(DecoderSandbox, EntersNewNamespacesWhereTheKernelAllows) {
    const Ended ended = RunFake("namespaces", "-");
    ASSERT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0);
    const std::string line = ended.output.substr(0, ended.output.find('\n'));
    const bool allowed = NamespacesAllowed();
    for (const char* name : {"user", "net", "mnt"}) {
        const bool same = line.find(std::string(name) + "=" + OwnNamespace(name) + " ") !=
                          std::string::npos;
        EXPECT_EQ(same, !allowed) << name << " in " << line;
    }
    EXPECT_NE(line.find(allowed ? "readonly=1" : "readonly="), std::string::npos) << line;
}

TEST(DecoderSandbox, ChildDiesWithTheProcessThatStartedIt) {
    // This process takes in the orphans, so that it can see how they end.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t starter = fork();
    if (starter == 0) {
        close(report[0]);
        int reply[2];
        if (pipe(reply) != 0) _exit(1);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, reply[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        char* argv[] = {const_cast<char*>(PARCEPT_FAKE_CHILD), const_cast<char*>("sleep"),
                        const_cast<char*>("-"), nullptr};
        pid_t child = 0;
        if (posix_spawn(&child, PARCEPT_FAKE_CHILD, &actions, nullptr, argv, environ) != 0)
            _exit(1);
        write(report[1], &child, sizeof child);
        for (;;) pause();  // holding the reply's reading end
    }
    close(report[1]);
    pid_t child = 0;
    ASSERT_EQ(read(report[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
    close(report[0]);
    // It sleeps inside its sandbox, then its starter is killed.
    const std::string stat = "/proc/" + std::to_string(child) + "/status";
    for (int i = 0; i < 1000 && FileText(stat).find("Seccomp:\t2") == std::string::npos; ++i)
        usleep(2000);
    ASSERT_NE(FileText(stat).find("Seccomp:\t2"), std::string::npos);
    kill(starter, SIGKILL);
    waitpid(starter, nullptr, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(KilledBy(status, SIGKILL)) << "status " << status;
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST(DecoderSandbox, ChildWhoseReplyNobodyReadsEndsAtOnce) {
    // Its starter gone before it could ask for the death signal: the reply's pipe has no reader.
    int reply[2];
    ASSERT_EQ(pipe2(reply, O_CLOEXEC), 0);
    close(reply[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, reply[1], STDOUT_FILENO);
    char* argv[] = {const_cast<char*>(PARCEPT_FAKE_CHILD), const_cast<char*>("sleep"),
                    const_cast<char*>("-"), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, PARCEPT_FAKE_CHILD, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(reply[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kHelperExitOrphan) << "status " << status;
}
