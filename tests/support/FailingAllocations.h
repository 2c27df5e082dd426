#pragma once

#include <cstddef>

// While one lives, allocations with operator new (without an alignment) fail with
// std::bad_alloc: on every thread but the one that made it (a worker thread that cannot get
// memory), or on every thread. A test program that uses it links FailingAllocations.cpp, which
// replaces the program's operator new and delete; none is made by the others.
class FailingAllocations {
public:
    enum class Where { OtherThreads, Everywhere };

    explicit FailingAllocations(Where where);
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;

    // How many allocations have failed so far.
    size_t Refused() const;
};
