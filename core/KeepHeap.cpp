/*
 * Tunes glibc malloc so freed memory stays in the process.
 */
#include "KeepHeap.h"

#include <malloc.h>

void KeepFreedMemory() {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_ARENA_MAX, 1);
}
