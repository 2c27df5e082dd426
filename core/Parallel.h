#pragma once

#include <cstdint>
#include <functional>

// Calls body(begin, end) on slices of consecutive indices that together cover 0 .. count-1: on
// one thread per core, each taking the next slice as it comes free, when count x costPerItem is
// large enough to pay for starting threads, otherwise once on the calling thread. Returns when
// every slice is done. Slices never overlap, so a body that writes only the entries of its own
// slice needs no lock. When `body` throws (it cannot get memory, say) on any thread, no thread
// starts a further slice, and once all have ended the first error is thrown again on the
// calling thread; the slices that ran may have written their entries.
void ParallelFor(int32_t count, int64_t costPerItem,
                 const std::function<void(int32_t begin, int32_t end)>& body);
