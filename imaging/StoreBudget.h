#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// Whether a build's store can be had, checked before anything is allocated or emptied.

// The memory the system can still give, in bytes, or nothing when it cannot be told.
std::optional<uint64_t> AvailableMemory();

// Makes AvailableMemory report `bytes` instead of the system's figure (nothing: the system's
// figure again). For tests.
void SetAvailableMemoryForTesting(std::optional<uint64_t> bytes);

// Throws a PlatformError with a clear text when `pictures` vectors of N elements cannot be
// stored and searched: more pictures than the store holds, or more memory than is available
// for the store and the working memory of a search.
void CheckStoreFits(int32_t N, size_t pictures);

// Throws CheckStoreFits's refusal when `pictures` is more than the store holds. It needs no
// picture, so a build can refuse an overlong list before it reads the first file.
void CheckPictureCount(size_t pictures);
