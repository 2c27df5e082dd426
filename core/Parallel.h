#pragma once

#include <cstdint>
#include <functional>

// Calls body(begin, end) on consecutive slices that together cover 0 .. count-1, one slice per
// core when count x costPerItem is large enough to pay for starting threads, otherwise once on
// the calling thread. Returns when every slice is done. Slices never overlap, so a body that
// writes only the entries of its own slice needs no lock. `body` must not throw.
void ParallelFor(int32_t count, int64_t costPerItem,
                 const std::function<void(int32_t begin, int32_t end)>& body);
