#pragma once

// Measures shared by the benchmark programs: this process's memory, the floor a search of a
// store can approach, and the generator of their stores.

#include "AraList.h"

#include <cstddef>
#include <cstdint>

namespace bench {

// A kilobyte figure of this process from /proc/self/status (e.g. "VmHWM"), 0 if unknown.
long StatusKb(const char* field);

// Bytes of the heap in use (glibc), blocks of their own included.
size_t HeapInUse();

// The floor of a search: every byte of every vector of `list` (byte vectors only) compared with
// one value and the equal ones counted, with the widest vectors this processor has, on
// `threads` threads, each taking a run of consecutive vectors. Seconds of the fastest of
// `repeats` runs.
double FloorSeconds(const TArrayList& list, int threads, int repeats);

// The instruction set FloorSeconds uses: "avx2" or "sse2".
const char* FloorInstructions();

// A small, fast generator of the same numbers every run: the store of 100000 pictures needs a
// billion random bytes.
class XorShift {
public:
    uint64_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }

private:
    uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

}  // namespace bench
