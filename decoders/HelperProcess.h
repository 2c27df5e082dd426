#pragma once

// What both decoding helpers (parcept-decode and parcept-decode-jpeg) do around the decoding:
// limit themselves, read the file from standard input, write the reply to standard output.
// Plain C++, like the JPEG helper.

#include <cstddef>
#include <optional>
#include <vector>

// Exit codes besides 0; the loader treats every one as a helper that failed.
inline constexpr int kHelperExitUsage = 2;
inline constexpr int kHelperExitLimits = 3;
inline constexpr int kHelperExitIo = 4;
// The sandbox could not be put in place (Sandbox.h): the picture is not decoded.
inline constexpr int kHelperExitSandbox = 5;
// The process that started it is gone: nobody waits for the reply.
inline constexpr int kHelperExitOrphan = 6;

#if defined(__SANITIZE_ADDRESS__)
#define PARCEPT_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PARCEPT_ADDRESS_SANITIZER 1
#endif
#endif

// Whether the helpers limit their address space: not under AddressSanitizer, which maps
// terabytes of shadow memory at start.
#ifdef PARCEPT_ADDRESS_SANITIZER
inline constexpr bool kHelperLimitsAddressSpace = false;
#else
inline constexpr bool kHelperLimitsAddressSpace = true;
#endif

// The first steps of a helper started for one picture, before anything else: it keeps only
// standard input, output and error; it dies with the thread that started it (and ends here if
// that one is gone already, seen from the reply's pipe, which nobody reads then); it limits
// itself (LimitHelper). The result is 0, or the exit code to end with. The helper then loads
// what it needs, and enters its namespaces (while it has one thread) and its sandbox
// (Sandbox.h) before it reads the picture.
int BeginPictureHelper();

// Ends a sandboxed helper or child with `code` at once: no exit handlers run, nothing of the
// C++ runtime's or the libraries' clean-up, which could make calls the filter forbids after a
// good reply (the sanitizers' leak check at exit starts a tracing process and ptraces; the
// decoders' leaks are checked in the tests' own processes instead).
[[noreturn]] void EndHelper(int code);

// Whether standard output is a pipe that nobody reads any more.
bool ReplyUnread();

// Puts the limits of PictureLimits.h on this process: CPU time, no core file, and address
// space (see kHelperLimitsAddressSpace). False when one could not be set.
bool LimitHelper();

// The picture's bytes: its file (standard input) mapped when it is a regular file, as the
// loader's anonymous file always is, else read whole. Mapping costs nothing for a large file,
// which reading into memory would spend seconds of the CPU limit on.
class HelperInput {
public:
    HelperInput() = default;
    ~HelperInput();
    HelperInput(HelperInput&& other) noexcept;
    HelperInput& operator=(HelperInput&&) = delete;
    HelperInput(const HelperInput&) = delete;
    HelperInput& operator=(const HelperInput&) = delete;

    const char* data() const { return mapped_ ? mapped_ : read_.data(); }
    size_t size() const { return mapped_ ? mappedSize_ : read_.size(); }

private:
    friend std::optional<HelperInput> ReadHelperInput();
    char* mapped_ = nullptr;
    size_t mappedSize_ = 0;
    std::vector<char> read_;
};

// The whole of standard input, or nothing when it could not be read or is longer than the
// largest file the loader sends.
std::optional<HelperInput> ReadHelperInput();

// Writes all of it to standard output; false when that fails.
bool WriteHelperOutput(const char* data, size_t size);
