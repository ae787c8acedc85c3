#include "app/LargeMemory.h"

#include "app/EnvironmentSwitch.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace lumivant {

namespace {
constexpr std::size_t kPageBytes = 4096;
constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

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
    // Whole huge pages: aligned_alloc wants a multiple of the alignment, and a buffer ending inside
    // a huge page would leave its tail on small ones.
    const std::size_t rounded = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    void* memory = std::aligned_alloc(kHugePageBytes, rounded == 0 ? kHugePageBytes : rounded);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    advise_huge_pages(memory, rounded);
    return {memory, [](void* p) { std::free(p); }};
}

} // namespace lumivant
