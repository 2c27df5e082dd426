#pragma once

// For a program that searches in batches. A batch's decisions hold a count and a score for
// every stored picture each, all at once, and are freed together; by default the C library
// then gives that memory back to the system, and the next batch takes a page fault for every
// 4 KiB of it again, which on a virtual machine can cost more than the searches. After this
// call freed memory is kept for the next batch: no trimming, no mapping of its own for a block
// below 32 MiB, one heap for every thread (the threads of a search are new each time, and a
// thread's own heap is unmapped whole once it is empty). Process-wide; call once at the start,
// before any thread.
void KeepFreedMemory();
