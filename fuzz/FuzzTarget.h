#pragma once

#include <cstddef>
#include <cstdint>

// The entry point of a fuzz target: libFuzzer calls it with every input it makes, the replay
// program with every file of a corpus. It returns 0 and aborts on any broken invariant.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
