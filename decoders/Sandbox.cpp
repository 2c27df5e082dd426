#include "Sandbox.h"

#include "HelperProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <fcntl.h>
#include <link.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <linux/landlock.h>

namespace {

// --- Namespaces ------------------------------------------------------------------------------

// Every mount of the new mount namespace read-only, whatever the other layers let through.
// Kernels before 5.12 have no mount_setattr; the namespaces stay all the same.
void MountsReadOnly() {
    mount_attr attr{};
    attr.attr_set = MOUNT_ATTR_RDONLY;
    syscall(SYS_mount_setattr, AT_FDCWD, "/", AT_RECURSIVE, &attr, sizeof attr);
}

// --- File rules (Landlock) -------------------------------------------------------------------

// The rights of later ABIs, which older headers do not name.
constexpr uint64_t kLandlockTruncate = 1ULL << 14;  // ABI 3
constexpr uint64_t kLandlockIoctlDev = 1ULL << 15;  // ABI 5
constexpr uint64_t kReadFile = LANDLOCK_ACCESS_FS_READ_FILE;
constexpr uint64_t kReadFolder = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;

int LandlockAbi() {
    const long abi =
        syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return abi < 0 ? 0 : static_cast<int>(abi);
}

// Every right the kernel's ABI knows: all of them forbidden but those the rules give.
uint64_t HandledRights(int abi) {
    uint64_t rights = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;  // ABI 1: bits 0 to 12
    if (abi >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3) rights |= kLandlockTruncate;
    if (abi >= 5) rights |= kLandlockIoctlDev;
    return rights;
}

// Reading below `path` (a folder) or of `path` (a file); missing paths are skipped.
void AllowReading(int ruleset, const std::string& path) {
    if (path.empty() || path[0] != '/') return;
    const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info {};
    if (fstat(fd, &info) == 0) {
        landlock_path_beneath_attr rule{};
        rule.allowed_access = S_ISDIR(info.st_mode) ? kReadFolder : kReadFile;
        rule.parent_fd = fd;
        syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
    }
    close(fd);
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A folder named by an XDG variable, or its default below the home folder.
std::string XdgFolder(const char* variable, const std::string& home, const char* fallback) {
    const std::string set = Environment(variable);
    if (!set.empty()) return set;
    return home.empty() ? "" : home + "/" + fallback;
}

int AddLibraryFolder(dl_phdr_info* info, size_t, void* data) {
    const char* name = info->dlpi_name;
    if (name && name[0] == '/') {
        const std::string path(name);
        static_cast<std::vector<std::string>*>(data)->push_back(path.substr(0, path.rfind('/')));
    }
    return 0;
}

// What a decoding child reads from disk after it is confined, and why:
//  - the libraries and their data below /usr (and /lib*): Qt's platform plugin and the libraries
//    it pulls in, loaded when a metafile's text needs Qt's fonts; iconv's modules (the EMF
//    converter); the fonts of fonts-urw-base35, which libwmf opens when it meets text; the
//    folders of the libraries already loaded, for a Qt or a library installed elsewhere;
//  - libwmf's font maps (/etc/libwmf.fontmap, Ghostscript's in /var/lib/ghostscript/fonts),
//    read when it starts a conversion;
//  - /etc/ld.so.cache (the loader finds a plugin's libraries there), fontconfig's
//    configuration (/etc/fonts, the user's) and caches (/var/cache/fontconfig, the user's):
//    the EMF converter shuts fontconfig down after each text record and so reads them again
//    and again; Qt reads them too; the user's own fonts;
//  - the program's own file and the process's own /proc entry (the sanitizers' reports read
//    them; the C library reads /proc/self/maps for a thread's stack);
//  - /dev/null, /dev/urandom, and the list of processors (the C library counts them).
// Nothing else: not the user's files, not another process's /proc entry.
std::vector<std::string> ReadableByDefault() {
    std::vector<std::string> paths = {
        "/usr", "/lib", "/lib64", "/lib32", "/etc/ld.so.cache",
        "/etc/fonts", "/etc/xdg", "/var/cache/fontconfig",
        "/etc/libwmf.fontmap", "/var/lib/ghostscript/fonts",
        "/proc/self", "/dev/null", "/dev/urandom", "/sys/devices/system/cpu",
    };
    const std::string home = Environment("HOME");
    const std::string data = XdgFolder("XDG_DATA_HOME", home, ".local/share");
    if (!data.empty()) paths.push_back(data + "/fonts");
    if (!home.empty()) paths.push_back(home + "/.fonts");
    const std::string config = XdgFolder("XDG_CONFIG_HOME", home, ".config");
    if (!config.empty()) paths.push_back(config + "/fontconfig");
    const std::string cache = XdgFolder("XDG_CACHE_HOME", home, ".cache");
    if (!cache.empty()) paths.push_back(cache + "/fontconfig");
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) paths.emplace_back(self, static_cast<size_t>(length));
    dl_iterate_phdr(AddLibraryFolder, &paths);
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

// False when the kernel has no Landlock; the rules hold once this returns true.
bool ConfineFiles(const std::vector<std::string>& readableFolders) {
    const int abi = LandlockAbi();
    if (abi < 1) return false;
    landlock_ruleset_attr attr{};
    attr.handled_access_fs = HandledRights(abi);
    const int ruleset =
        static_cast<int>(syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0));
    if (ruleset < 0) return false;
    for (const std::string& path : ReadableByDefault()) AllowReading(ruleset, path);
    for (const std::string& path : readableFolders) AllowReading(ruleset, path);
    const bool done = syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    close(ruleset);
    return done;
}

// --- The system-call filter ------------------------------------------------------------------

// Compares a 32-bit argument (the upper half of its register is not defined).
scmp_arg_cmp Is(unsigned int arg, uint64_t value) {
    return scmp_arg_cmp{arg, SCMP_CMP_MASKED_EQ, 0xFFFFFFFFu, value};
}
scmp_arg_cmp Masked(unsigned int arg, uint64_t mask, uint64_t value) {
    return scmp_arg_cmp{arg, SCMP_CMP_MASKED_EQ, mask, value};
}

class Filter {
public:
    Filter() : ctx_(seccomp_init(SCMP_ACT_KILL_PROCESS)) {}
    ~Filter() {
        if (ctx_) seccomp_release(ctx_);
    }
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;
    bool ok() const { return ctx_ && ok_; }

    // Allows `name` when every comparison holds (several calls for one name: when any set
    // holds). A call this architecture has not is skipped.
    void Allow(const char* name, std::initializer_list<scmp_arg_cmp> args = {}) {
        Add(SCMP_ACT_ALLOW, name, args);
    }
    void Refuse(const char* name, int error) { Add(SCMP_ACT_ERRNO(error), name, {}); }
    void AllowAll(std::initializer_list<const char*> names) {
        for (const char* name : names) Allow(name);
    }

    bool Load() {
        if (!ok()) return false;
        // A call of another architecture (a 32-bit int 0x80, say) kills as well.
        if (seccomp_attr_set(ctx_, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS) != 0 ||
            seccomp_attr_set(ctx_, SCMP_FLTATR_CTL_TSYNC, 1) != 0)
            return false;
        return seccomp_load(ctx_) == 0;
    }

private:
    void Add(uint32_t action, const char* name, std::initializer_list<scmp_arg_cmp> args) {
        if (!ctx_) return;
        const int number = seccomp_syscall_resolve_name(name);
        if (number == __NR_SCMP_ERROR || number < 0) return;
        if (seccomp_rule_add_array(ctx_, action, number, static_cast<unsigned>(args.size()),
                                   args.begin()) != 0)
            ok_ = false;
    }

    scmp_filter_ctx ctx_;
    bool ok_ = true;
};

// The flags an open may not have: any access but reading, creating, truncating, a
// temporary file (the kernel's own bit: the C library's O_TMPFILE includes O_DIRECTORY).
constexpr uint64_t kOpenTmpFile = 020000000;
constexpr uint64_t kOpenWriteFlags = O_ACCMODE | O_CREAT | O_TRUNC | kOpenTmpFile;
// The clone flags that make something else than a thread of this process.
constexpr uint64_t kCloneNotAThread = CLONE_THREAD | CLONE_VM | CLONE_PARENT | CLONE_NEWNS |
                                      CLONE_NEWCGROUP | CLONE_NEWUTS | CLONE_NEWIPC |
                                      CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET;

void AddRules(Filter& filter) {
    const pid_t self = getpid();

    // Reading what it was given and what the file rules let it open; looking at files.
    filter.AllowAll({"read", "readv", "pread64", "preadv", "preadv2", "lseek", "close",
                     "fstat", "newfstatat", "stat", "lstat", "statx", "fstatfs", "statfs",
                     "access", "faccessat", "faccessat2", "readlink", "readlinkat",
                     "getdents64", "getcwd", "fadvise64"});
    // Opening for reading only; anything that could create or write a file kills. openat2
    // hides its flags in a structure the filter cannot read: it fails, and the C library
    // does not need it.
    filter.Allow("open", {Masked(1, kOpenWriteFlags, O_RDONLY)});
    filter.Allow("openat", {Masked(2, kOpenWriteFlags, O_RDONLY)});
    filter.Refuse("openat2", ENOSYS);
    // Writing: the reply to standard output, messages to standard error; nothing else.
    for (const char* name : {"write", "writev"}) {
        filter.Allow(name, {Is(0, STDOUT_FILENO)});
        filter.Allow(name, {Is(0, STDERR_FILENO)});
    }
    // Descriptor flags (the C library and Qt set close-on-exec, non-blocking); isatty.
    for (const int command : {F_GETFD, F_SETFD, F_GETFL, F_SETFL})
        filter.Allow("fcntl", {Is(1, static_cast<uint64_t>(command))});
    filter.Allow("ioctl", {Is(1, TCGETS)});

    // Memory.
    filter.AllowAll({"mmap", "munmap", "mremap", "mprotect", "brk", "madvise", "mincore"});

    // Threads of its own (Qt converts large pictures on several): clone only with the flags
    // of a thread, which ends with the process. clone3 hides its flags in a structure: it
    // fails, and the C library falls back to clone.
    filter.Allow("clone", {Masked(0, kCloneNotAThread, CLONE_THREAD | CLONE_VM)});
    filter.Refuse("clone3", ENOSYS);
    // The processors a thread may run on are read (with a thread's own id, not the process's),
    // never set.
    filter.AllowAll({"futex", "set_robust_list", "get_robust_list", "rseq",
                     "set_tid_address", "sched_yield", "membarrier", "sched_getaffinity"});
    // A thread names itself.
    filter.Allow("prctl", {Is(0, PR_SET_NAME)});
    filter.Allow("prctl", {Is(0, PR_GET_NAME)});

    // Time, identity, randomness, waiting for its own descriptors; the counter a Qt thread's
    // event loop wakes on (eventfd2: no file, nothing outside the process).
    filter.AllowAll({"clock_gettime", "clock_getres", "gettimeofday", "time", "nanosleep",
                     "clock_nanosleep", "getpid", "gettid", "getppid", "getuid", "geteuid",
                     "getgid", "getegid", "getresuid", "getresgid", "uname", "getrandom",
                     "sysinfo", "getrusage", "poll", "ppoll", "eventfd2"});
    // Its own limits, read only.
    filter.Allow("getrlimit");
    filter.Allow("prlimit64", {Is(0, 0), Masked(2, ~uint64_t{0}, 0)});

    // Signals: its own handlers and masks, and signals to itself only (abort raises SIGABRT
    // with tgkill); a signal to any other process kills.
    filter.AllowAll({"rt_sigaction", "rt_sigprocmask", "rt_sigreturn", "sigaltstack",
                     "restart_syscall", "exit", "exit_group"});
    filter.Allow("kill", {Is(0, static_cast<uint64_t>(self))});
    filter.Allow("tgkill", {Is(0, static_cast<uint64_t>(self))});

#ifdef PARCEPT_ADDRESS_SANITIZER
    // The sanitizers' build (AddressSanitizer with UndefinedBehaviorSanitizer): to learn whether
    // memory can be read, the sanitizers' runtime writes it into a pipe of its own. A pipe is no
    // file, and the descriptors above standard error are the pipe's and the read-only files the
    // file rules let it open: its input (descriptor 0) stays unwritable.
    filter.AllowAll({"pipe", "pipe2"});
    filter.Allow("write", {scmp_arg_cmp{0, SCMP_CMP_GE, 3, 0}});
#endif

    // Everything else kills: creating, writing, renaming or removing files, memfd_create,
    // sockets, execve, fork (clone without the thread flags), ptrace, process_vm_readv and
    // writev, kill of another process, setsid, mount, unshare, setns, ...
}

}  // namespace

bool SandboxNamespaces(std::string* why) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWNS) != 0) {
        if (why) *why = std::string("unshare: ") + std::strerror(errno);
        return false;
    }
    MountsReadOnly();
    return true;
}

bool SandboxFilterAvailable() {
    // API level 3 or more: the kernel knows SECCOMP_RET_KILL_PROCESS.
    return seccomp_api_get() >= 3;
}

bool SandboxFileRulesAvailable() { return LandlockAbi() >= 1; }

bool EnterSandbox(const std::vector<std::string>& readableFolders, SandboxLayers* layers) {
    SandboxLayers found;
    if (layers) found = *layers;
    found.filter = false;
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || !SandboxFilterAvailable()) {
        if (layers) *layers = found;
        return false;
    }
    found.fileRules = ConfineFiles(readableFolders);
    Filter filter;
    AddRules(filter);
    found.filter = filter.Load();
    if (layers) *layers = found;
    return found.filter;
}

std::string SandboxShortfall(const SandboxLayers& layers) {
    if (!layers.filter)
        return "this kernel cannot filter system calls (seccomp): JPEG, icon and metafile "
               "pictures are not decoded";
    std::string missing;
    if (!layers.namespaces)
        missing = "no user namespaces (" + layers.namespacesWhy + ")";
    if (!layers.fileRules) missing += std::string(missing.empty() ? "" : ", ") + "no Landlock";
    if (missing.empty()) return "";
    return "decoding children are confined by " +
           std::string(layers.fileRules ? "their system-call filter and file rules"
                                        : "their system-call filter") +
           " alone: " + missing;
}
