#include "Parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {
// Work (elements compared) below which a thread of its own costs more than it saves.
constexpr int64_t kWorkPerThread = int64_t{1} << 21;
// Work in one slice: small enough that a thread the system holds back leaves little for the
// others to wait for, large enough that taking a slice costs nothing next to doing it.
constexpr int64_t kWorkPerSlice = int64_t{1} << 20;
}  // namespace

void ParallelFor(int32_t count, int64_t costPerItem,
                 const std::function<void(int32_t begin, int32_t end)>& body) {
    if (count <= 0) return;
    const int64_t cores = std::max(1u, std::thread::hardware_concurrency());
    const int64_t cost = std::max<int64_t>(costPerItem, 1);
    const int64_t work = int64_t{count} * cost;
    const int64_t threads = std::max<int64_t>(1, std::min({cores, int64_t{count}, work / kWorkPerThread}));
    if (threads == 1) {
        body(0, count);
        return;
    }
    // Threads take the next slice as they come free, so a thread that gets less of the
    // processor than the others also does less of the work.
    const int64_t slice = std::clamp<int64_t>(kWorkPerSlice / cost, 1, count);
    std::atomic<int64_t> next{0};
    // The first error of any thread: the others take no further slice, and it is thrown again
    // on the calling thread once every thread has ended.
    std::mutex failing;
    std::exception_ptr failure;
    auto work_through = [&]() noexcept {
        try {
            for (;;) {
                const int64_t begin = next.fetch_add(slice);
                if (begin >= count) return;
                body(static_cast<int32_t>(begin), static_cast<int32_t>(std::min<int64_t>(begin + slice, count)));
            }
        } catch (...) {
            next.store(count);
            const std::lock_guard<std::mutex> hold(failing);
            if (!failure) failure = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(static_cast<size_t>(threads - 1));
    for (int64_t t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(work_through);
        } catch (const std::system_error&) {
            break;  // no thread to be had: the others do its share
        } catch (const std::bad_alloc&) {
            break;
        }
    }
    work_through();
    for (std::thread& t : helpers) t.join();
    if (failure) std::rethrow_exception(failure);
}
