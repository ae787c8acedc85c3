#include "imaging/DecodeBudget.h"

#include <fmt/format.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>

namespace lumivant {

namespace {

constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();
// cgroup v1 writes "no limit" as the largest page-aligned signed 64-bit value.
constexpr std::uint64_t kNoV1Limit = std::uint64_t{1} << 62;

std::uint64_t numberOr(std::string_view text, std::uint64_t otherwise) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end != text.data() ? value : otherwise;
}

// A number from a one-line file of the kernel; "max", a missing file and anything unreadable
// count as no limit.
std::uint64_t numberIn(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::string text;
    if (!(file >> text) || text.find_first_not_of("0123456789") != std::string::npos) {
        return kUnlimited;
    }
    return numberOr(text, kUnlimited);
}

std::string textOf(const char* path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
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

// The value of `key` in a memory.stat file ("key value" lines); 0 when it is missing.
std::uint64_t statValue(const std::filesystem::path& path, std::string_view key) {
    std::ifstream file(path);
    std::string name;
    std::uint64_t value = 0;
    while (file >> name >> value) {
        if (name == key) return value;
    }
    return 0;
}

// The names of one kind of group's files.
struct GroupFiles {
    const char* limit;
    const char* usage;
    // memory.stat's count of the file pages charged to the group that the kernel reclaims first.
    // The usage counts them too, and they grow to the limit as files are read: taken for use, a
    // group that read a few files would refuse every image.
    const char* reclaimable;
    std::uint64_t noLimitFrom;
};

// The least that `group` (a path below `root`) and each group above it allow beyond their use.
std::uint64_t hierarchyLeft(const std::filesystem::path& root, std::string group, const GroupFiles& files) {
    std::uint64_t left = kUnlimited;
    while (true) {
        const std::filesystem::path folder = root / std::filesystem::path(group).relative_path();
        const std::uint64_t most = numberIn(folder / files.limit);
        if (most < files.noLimitFrom) {
            const std::uint64_t usage = numberIn(folder / files.usage);
            const std::uint64_t cache = usage == kUnlimited ? 0 : statValue(folder / "memory.stat", files.reclaimable);
            const std::uint64_t used = usage - std::min(usage, cache);
            left = std::min(left, usage != kUnlimited && most > used ? most - used : 0);
        }
        if (group.empty() || group == "/") break;
        const std::size_t slash = group.find_last_of('/');
        group = slash == std::string::npos ? std::string() : group.substr(0, slash);
    }
    return left;
}

std::string gigabytes(std::uint64_t bytes) { return fmt::format("{:.1f} GB", static_cast<double>(bytes) / 1e9); }

bool overPixelLimit(std::uint64_t width, std::uint64_t height) {
    // Sides first (BigTIFF sizes have 64 bits), so the product cannot overflow.
    return width > kMaxRasterPixels || height > kMaxRasterPixels || width * height > kMaxRasterPixels;
}

Error pixelLimitError(std::uint64_t width, std::uint64_t height, const std::string& what) {
    return Error(error_code::not_supported_format, fmt::format("Image too large: {} x {} pixels, the limit is {} pixels: {}",
                                                               width, height, kMaxRasterPixels, what));
}

Error budgetError(std::uint64_t width, std::uint64_t height, std::uint64_t heldBytes, std::uint64_t left,
                  std::uint64_t heldByOthers, const std::string& what) {
    const std::string others =
        heldByOthers > 0 ? fmt::format(" ({} more are held by other images being decoded)", gigabytes(heldByOthers))
                         : std::string();
    return Error(error_code::not_supported_format,
                 fmt::format("Image too large to decode: {} x {} pixels need {}, more than the {} this process "
                             "can give one image now{}: {}",
                             width, height, gigabytes(heldBytes), gigabytes(left), others, what));
}

} // namespace

namespace decode_memory {

std::uint64_t availableIn(std::string_view meminfo) {
    std::istringstream lines{std::string(meminfo)};
    std::string name;
    std::uint64_t kilobytes = 0;
    std::string unit;
    while (lines >> name >> kilobytes) {
        std::getline(lines, unit);
        if (name == "MemAvailable:") return kilobytes * 1024;
    }
    return kUnlimited;
}

std::uint64_t controlGroupsLeft(std::string_view procSelfCgroup, const std::filesystem::path& mounts) {
    std::uint64_t left = kUnlimited;
    std::istringstream lines{std::string(procSelfCgroup)};
    std::string line;
    while (std::getline(lines, line)) {
        // "hierarchy:controllers:path"; cgroup v2 has hierarchy 0 and no controllers.
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string group = line.substr(second + 1);
        if (line.compare(0, first, "0") == 0 && controllers.empty()) {
            // Past memory.high the kernel throttles and reclaims hard: as much a wall as memory.max.
            left = std::min(
                {left, hierarchyLeft(mounts, group, {"memory.max", "memory.current", "inactive_file", kUnlimited}),
                 hierarchyLeft(mounts, group, {"memory.high", "memory.current", "inactive_file", kUnlimited})});
        } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
            // v1's usage counts the groups below; so does memory.stat's total_ figure, not its own.
            left = std::min(left, hierarchyLeft(mounts / "memory", group,
                                                {"memory.limit_in_bytes", "memory.usage_in_bytes",
                                                 "total_inactive_file", kNoV1Limit}));
        }
    }
    return left;
}

RecentReading::RecentReading(std::function<std::uint64_t()> read, std::chrono::steady_clock::duration maxAge, Clock now)
    : read_(std::move(read)), maxAge_(maxAge), now_(std::move(now)) {}

void RecentReading::forget() {
    const std::lock_guard guard(lock_);
    readAt_.reset();
}

std::uint64_t RecentReading::operator()() {
    const std::lock_guard guard(lock_);
    const auto now = now_();
    if (!readAt_ || now - *readAt_ >= maxAge_) {
        value_ = read_();
        readAt_ = now;
    }
    return value_;
}

namespace {

std::mutex groupFilesLock;
ControlGroupFiles groupFiles;

ControlGroupFiles currentGroupFiles() {
    const std::lock_guard guard(groupFilesLock);
    return groupFiles;
}

RecentReading& systemAndGroups() {
    static RecentReading reading(
        [] {
            const ControlGroupFiles files = currentGroupFiles();
            return std::min(availableIn(textOf("/proc/meminfo")),
                            controlGroupsLeft(textOf(files.procSelfCgroup.c_str()), files.mounts));
        },
        kDecodeMemoryReadingAge);
    return reading;
}

} // namespace

void setControlGroupFiles(ControlGroupFiles files) {
    {
        const std::lock_guard guard(groupFilesLock);
        groupFiles = std::move(files);
    }
    systemAndGroups().forget();
}

} // namespace decode_memory

std::uint64_t memoryTheProcessCanHave() {
    return std::min(decode_memory::systemAndGroups()(), addressSpaceLeft());
}

DecodeBudget& DecodeBudget::process() {
    static DecodeBudget budget(&memoryTheProcessCanHave);
    return budget;
}

DecodeBudget::DecodeBudget(MemorySource canHave) : canHave_(std::move(canHave)) {}

void DecodeBudget::setMemorySource(MemorySource canHave) {
    const std::lock_guard guard(lock_);
    canHave_ = std::move(canHave);
}

void DecodeBudget::setLongestWaitForRoom(std::chrono::steady_clock::duration longest) {
    const std::lock_guard guard(lock_);
    longestWait_ = longest;
}

// What the decodes under way hold may not be allocated yet, so it is taken from what the system
// reports as well: two decodes never both count on the same memory.
std::uint64_t DecodeBudget::leftLocked() const {
    const std::uint64_t half = canHave_() / 2;
    return half > reserved_ ? half - reserved_ : 0;
}

std::uint64_t DecodeBudget::left() const {
    const std::lock_guard guard(lock_);
    return leftLocked();
}

bool DecodeBudget::reserveInto(Reservation& held, Error& error, std::uint64_t width, std::uint64_t height,
                               std::uint64_t heldBytes, const std::string& what) {
    auto reserved = reserve(width, height, heldBytes, what);
    if (!reserved) {
        error = reserved.error();
        return false;
    }
    held = std::move(*reserved);
    return true;
}

std::expected<DecodeBudget::Reservation, Error> DecodeBudget::reserve(std::uint64_t width, std::uint64_t height,
                                                                      std::uint64_t heldBytes, const std::string& what) {
    if (overPixelLimit(width, height)) return std::unexpected(pixelLimitError(width, height, what));
    std::unique_lock guard(lock_);
    if (waitForRoom(guard, roomMade_, heldBytes, reserved_, [this] { return leftLocked(); }, longestWait_) ==
        RoomAnswer::refuse) {
        return std::unexpected(budgetError(width, height, heldBytes, leftLocked(), reserved_, what));
    }
    reserved_ += heldBytes;
    return Reservation(this, heldBytes);
}

std::uint64_t decodeBudgetBytes() { return DecodeBudget::process().left(); }

Error checkDecodeSize(std::uint64_t width, std::uint64_t height, std::uint64_t heldBytes, const std::string& what) {
    if (overPixelLimit(width, height)) return pixelLimitError(width, height, what);
    DecodeBudget& budget = DecodeBudget::process();
    const std::uint64_t left = budget.left();
    if (heldBytes > left) {
        return budgetError(width, height, heldBytes, left, 0, what);
    }
    return {};
}

Error checkDecodedBytes(std::uint64_t width, std::uint64_t height, std::uint64_t bytesPerPixel,
                        const std::string& what) {
    if (overPixelLimit(width, height)) return pixelLimitError(width, height, what);
    return checkDecodeSize(width, height, width * height * bytesPerPixel, what);
}

} // namespace lumivant
