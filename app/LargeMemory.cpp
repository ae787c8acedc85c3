#include "app/LargeMemory.h"

#include "app/EnvironmentSwitch.h"

#include <sys/mman.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace lumivant {

namespace {
constexpr std::size_t kPageBytes = 4096;
constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

std::atomic<std::uint64_t> mapped_bytes{0};

bool advice_wanted() {
    static const bool wanted = switched_on_in_environment("LUMIVANT_HUGE_PAGES");
    return wanted;
}
} // namespace

bool advise_huge_pages(void* data, std::size_t bytes) {
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + kPageBytes - 1) & ~(kPageBytes - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kPageBytes - 1);
    if (data == nullptr || last <= first || !advice_wanted()) {
        return false;
    }
    return madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE) == 0;
}

std::shared_ptr<void> allocate_large(std::size_t bytes) {
    // Whole huge pages, mapped for this buffer alone: a buffer ending inside a huge page would leave
    // its tail on small ones, and the C library would serve sizes below its (rising) mapping
    // threshold from its heap, which keeps what is freed there resident.
    const std::size_t rounded = std::max(kHugePageBytes, (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes);
    const std::size_t reserved = rounded + kHugePageBytes;
    void* mapped = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        throw std::bad_alloc();
    }
    // The aligned part is kept; what lies before and after it goes back at once.
    const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (begin + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    if (aligned > begin) {
        munmap(mapped, aligned - begin);
    }
    if (const std::uintptr_t end = begin + reserved; end > aligned + rounded) {
        munmap(reinterpret_cast<void*>(aligned + rounded), end - (aligned + rounded));
    }
    void* memory = reinterpret_cast<void*>(aligned);
    advise_huge_pages(memory, rounded);
    mapped_bytes.fetch_add(rounded, std::memory_order_relaxed);
    return {memory, [rounded](void* p) { munmap(p, rounded); }};
}

std::uint64_t large_memory_mapped_bytes() { return mapped_bytes.load(std::memory_order_relaxed); }

void set_heap_thresholds() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeAllocationBytes));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(kHeapTrimBytes));
    mallopt(M_ARENA_MAX, kHeapArenas);
#endif
}

void return_freed_heap() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace lumivant
