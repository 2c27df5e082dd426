#include "Parallel.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace {
// Work (elements compared) below which a thread of its own costs more than it saves.
constexpr int64_t kWorkPerThread = int64_t{1} << 21;
}  // namespace

void ParallelFor(int32_t count, int64_t costPerItem,
                 const std::function<void(int32_t begin, int32_t end)>& body) {
    if (count <= 0) return;
    const int64_t cores = std::max(1u, std::thread::hardware_concurrency());
    const int64_t work = int64_t{count} * std::max<int64_t>(costPerItem, 1);
    const int64_t slices = std::max<int64_t>(1, std::min({cores, int64_t{count}, work / kWorkPerThread}));
    const auto begin = [&](int64_t s) { return static_cast<int32_t>(count * s / slices); };

    std::vector<std::thread> helpers;
    helpers.reserve(static_cast<size_t>(slices - 1));
    for (int64_t s = 1; s < slices; ++s) {
        try {
            helpers.emplace_back([&body, b = begin(s), e = begin(s + 1)] { body(b, e); });
        } catch (const std::system_error&) {
            body(begin(s), begin(s + 1));  // no thread to be had: do the slice here
        }
    }
    body(0, begin(1));
    for (std::thread& t : helpers) t.join();
}
