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

// Puts the limits of PictureLimits.h on this process: CPU time, no core file, and address
// space (see kHelperLimitsAddressSpace). False when one could not be set.
bool LimitHelper();

// The whole of standard input, or nothing when it could not be read or is longer than the
// largest file the loader sends.
std::optional<std::vector<char>> ReadHelperInput();

// Writes all of it to standard output; false when that fails.
bool WriteHelperOutput(const char* data, size_t size);
