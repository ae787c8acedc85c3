#include "imaging/DecodeBudget.h"

#include <fmt/format.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <string>

namespace lumivant {

namespace {

constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

// A number from a one-line file of the kernel; "max" and anything unreadable count as no limit.
std::uint64_t numberIn(const char* path) {
    std::ifstream file(path);
    std::string text;
    if (!(file >> text) || text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return kUnlimited;
    }
    return std::stoull(text);
}

std::uint64_t physicalMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize)
                                     : kUnlimited;
}

// Address space left under RLIMIT_AS: the limit less what is mapped now.
std::uint64_t addressSpaceLeft() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return kUnlimited;
    }
    std::ifstream statm("/proc/self/statm");
    std::uint64_t mappedPages = 0;
    statm >> mappedPages;
    const std::uint64_t mapped = mappedPages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    return limit.rlim_cur > mapped ? limit.rlim_cur - mapped : 0;
}

// Memory left under the control group's limit (cgroup v2), when the process runs in one.
std::uint64_t controlGroupLeft() {
    const std::uint64_t most = numberIn("/sys/fs/cgroup/memory.max");
    if (most == kUnlimited) {
        return kUnlimited;
    }
    const std::uint64_t used = numberIn("/sys/fs/cgroup/memory.current");
    return used != kUnlimited && most > used ? most - used : 0;
}

std::string gigabytes(std::uint64_t bytes) { return fmt::format("{:.1f} GB", static_cast<double>(bytes) / 1e9); }

} // namespace

std::uint64_t decodeBudgetBytes() {
    return std::min({physicalMemory(), addressSpaceLeft(), controlGroupLeft()}) / 2;
}

namespace {
bool overPixelLimit(std::uint64_t width, std::uint64_t height) {
    // Sides first (BigTIFF sizes have 64 bits), so the product cannot overflow.
    return width > kMaxRasterPixels || height > kMaxRasterPixels || width * height > kMaxRasterPixels;
}
Error pixelLimitError(std::uint64_t width, std::uint64_t height, const std::string& what) {
    return Error(error_code::not_supported_format, fmt::format("Image too large: {} x {} pixels, the limit is {} pixels: {}",
                                                               width, height, kMaxRasterPixels, what));
}
} // namespace

Error checkDecodeSize(std::uint64_t width, std::uint64_t height, std::uint64_t heldBytes, const std::string& what) {
    if (overPixelLimit(width, height)) return pixelLimitError(width, height, what);
    const std::uint64_t budget = decodeBudgetBytes();
    if (heldBytes > budget) {
        return Error(error_code::not_supported_format,
                     fmt::format("Image too large to decode: {} x {} pixels need {}, more than the {} this process "
                                 "can give one image: {}",
                                 width, height, gigabytes(heldBytes), gigabytes(budget), what));
    }
    return {};
}

Error checkDecodedBytes(std::uint64_t width, std::uint64_t height, std::uint64_t bytesPerPixel,
                        const std::string& what) {
    if (overPixelLimit(width, height)) return pixelLimitError(width, height, what);
    return checkDecodeSize(width, height, width * height * bytesPerPixel, what);
}

} // namespace lumivant
