#pragma once
// Large pixel buffers on transparent huge pages. A 24 MP float image is 384 MB: filled through 4 KiB
// pages it takes some 100,000 page faults, about a second of processor time (more under a
// virtual machine), every time a fresh buffer is first written. The kernel backs memory with
// 2 MiB pages where the process asks for them (transparent_hugepage "madvise", Debian's default),
// which makes the first write cost about what any later write does.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace lumivant {

// Buffers from this size up are worth the advice.
inline constexpr std::size_t kLargeAllocationBytes = std::size_t{4} << 20;

// Asks for huge pages over the whole pages inside [data, data + bytes), before they are first
// written. False where the kernel refuses (no transparent huge pages) or the range holds no page;
// the memory works either way. LUMIVANT_HUGE_PAGES=off in the environment turns the advice off
// (for comparing).
bool advise_huge_pages(void* data, std::size_t bytes);

// `bytes` of memory aligned to 2 MiB and advised as above, mapped for it alone: given back to the
// system when the last owner lets go.
// Throws std::bad_alloc.
std::shared_ptr<void> allocate_large(std::size_t bytes);

// The bytes allocate_large has mapped since the process started: each of their pages is zeroed by
// the kernel on its first write.
std::uint64_t large_memory_mapped_bytes();

// Sets how the C library's allocator keeps memory, once, at the start of the process before any
// other thread (its settings are not safe to change while others allocate): blocks from
// kLargeAllocationBytes up are mapped for themselves and so given back when freed (left to itself,
// glibc raises that threshold to the size of each large block freed, up to 32 MiB, after which the
// viewport's and the histogram's images of a few MiB come from its heaps, where what is freed
// stays resident); the heaps are trimmed once kHeapTrimBytes lie free at their top; and all threads
// share kHeapArenas heaps instead of one for each of up to eight per core, whose free memory no
// other thread reuses. Nothing where the C library is not glibc.
inline constexpr std::size_t kHeapTrimBytes = std::size_t{8} << 20;
inline constexpr int kHeapArenas = 4;
void set_heap_thresholds();

// Gives the pages the C library keeps of freed heap memory back to the system (glibc keeps them in
// its arenas, one per thread that allocated): for after a burst of work whose buffers are gone.
// Costs some milliseconds; nothing where the C library keeps nothing.
void return_freed_heap();

} // namespace lumivant
