/*
 * Replaces the program's operator new and delete with malloc and free versions that read a shared
 * mode. The FailingAllocations constructor sets the mode, and its destructor resets it to 0. The
 * constructor writes the owner thread and clears the counter before it publishes the mode with
 * release. Allocate loads the mode with acquire, so a thread that sees mode 1 also sees the owner.
 * Every refused allocation is counted for Refused().
 */
#include "FailingAllocations.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace {

// 0: nothing fails; 1: other threads'; 2: everyone's. The owner is written before the mode.
std::atomic<int> g_mode{0};
std::thread::id g_owner;
std::atomic<size_t> g_refused{0};

void* Allocate(std::size_t size) {
    const int mode = g_mode.load(std::memory_order_acquire);
    if (mode == 2 || (mode == 1 && std::this_thread::get_id() != g_owner)) {
        g_refused.fetch_add(1);
        throw std::bad_alloc();
    }
    // A zero size asks for 1 byte, so a null that malloc may return for zero is never taken for a
    // failure.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

// Serves the nothrow forms: a refusal is still counted, but gives null instead of an exception.
void* AllocateOrNull(std::size_t size) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

FailingAllocations::FailingAllocations(Where where) {
    g_owner = std::this_thread::get_id();
    g_refused.store(0);
    g_mode.store(where == Where::Everywhere ? 2 : 1, std::memory_order_release);
}

FailingAllocations::~FailingAllocations() { g_mode.store(0, std::memory_order_release); }

size_t FailingAllocations::Refused() const { return g_refused.load(); }

// Every form without an alignment, so that what one allocates the matching one frees.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
// Every delete uses free, matching the malloc in Allocate.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
