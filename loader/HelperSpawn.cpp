/*
 * Starts a helper program with posix_spawn: its arguments follow `path` as the program name, its
 * environment keeps only entries HelperEnvironment passes, and file actions place each given
 * descriptor and then close every descriptor above the highest target. HelperEnvironment takes the
 * name before the first '=' and keeps it on an exact listed name or a listed prefix.
 */
#include "HelperSpawn.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace {

// Matched whole and with case: "HOMEDIR=x" is dropped.
constexpr std::string_view kNames[] = {
    "HOME", "LANG", "LANGUAGE", "LD_LIBRARY_PATH", "XDG_DATA_HOME", "XDG_CONFIG_HOME",
    "XDG_CACHE_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "XDG_RUNTIME_DIR", "ASAN_OPTIONS", "UBSAN_OPTIONS",
    "LSAN_OPTIONS",
};
// Matched at the start: "LC_ALL=C" and "QT_SCALE_FACTOR=2" pass.
constexpr std::string_view kPrefixes[] = {"LC_", "QT_", "FONTCONFIG_"};

}  // namespace

bool HelperEnvironment(const char* entry) {
    const std::string_view text(entry);
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string_view name = text.substr(0, equals);
    return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames) ||
           std::any_of(std::begin(kPrefixes), std::end(kPrefixes),
                       [&](std::string_view prefix) { return name.starts_with(prefix); });
}

int SpawnHelper(const std::string& path, const std::vector<std::string>& args,
                const std::vector<HelperDescriptor>& given, pid_t& pid) {
    // These strings own the texts argv points into, so they must live until posix_spawn returns.
    std::vector<std::string> strings;
    strings.reserve(args.size() + 1);
    strings.push_back(path);
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** entry = environ; entry && *entry; ++entry)
        if (HelperEnvironment(*entry)) envp.push_back(*entry);
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return ENOMEM;
    // Starting at standard error keeps 0–2 when nothing is given; targets 0 and 4 give
    // closefrom(5).
    int highest = STDERR_FILENO;
    int failed = 0;
    for (const HelperDescriptor& d : given) {
        // After the first failing action the rest are skipped, and that error number is returned.
        failed = failed ? failed
                 : d.fd < 0
                     ? posix_spawn_file_actions_addopen(&actions, d.target, "/dev/null", d.flags, 0)
                     : posix_spawn_file_actions_adddup2(&actions, d.fd, d.target);
        highest = std::max(highest, d.target);
    }
    // Whatever else this process has open (its files, sockets, other children's pipes), even
    // a descriptor some library opened without close-on-exec, stays here.
    if (!failed) failed = posix_spawn_file_actions_addclosefrom_np(&actions, highest + 1);
    if (!failed) failed = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed;
}
