/*
 * Names catalog rows by hashing their defining strings, and makes the stamps that keep otherwise
 * equal names apart. The id functions join their parts and pass them to sha256Hex, which does the
 * padding itself and leaves each 64-byte block to sha256Transform. A stamp starts as a clock
 * reading, is pushed past the last one given by DistinctMillis, and is then written as local time.
 * That last value is the state calls share, guarded by a mutex. Changing an id formula or the
 * stamp's format changes the ids computed from then on.
 */
#include "catalog/CatalogIds.h"

#include "imaging/Sha256.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <utility>

namespace lumivant {

namespace {

constexpr std::array<std::uint32_t, 8> kInitialState = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

} // namespace

std::string sha256Hex(std::string_view bytes) {
    std::array<std::uint32_t, 8> state = kInitialState;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // Whole blocks are hashed in place and just the remainder is copied: 200 bytes give whole =
    // 192, three blocks, and rest = 8.
    const std::size_t whole = bytes.size() / 64 * 64;
    for (std::size_t offset = 0; offset < whole; offset += 64) {
        sha256Transform(state, std::span<const std::uint8_t, 64>(data + offset, 64));
    }
    // The rest, the 0x80 marker, zeros and the bit length (big-endian) fill one or two blocks.
    std::array<std::uint8_t, 128> tail{};
    const std::size_t rest = bytes.size() - whole;
    std::copy_n(data + whole, rest, tail.begin());
    tail[rest] = 0x80;
    // The marker takes one byte and the length eight, so a rest of 55 still fits in 64 bytes,
    // while 56 needs a second block.
    const std::size_t tailSize = rest < 56 ? 64 : 128;
    const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
    for (int i = 0; i < 8; ++i) {
        tail[tailSize - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
    for (std::size_t offset = 0; offset < tailSize; offset += 64) {
        sha256Transform(state, std::span<const std::uint8_t, 64>(tail.data() + offset, 64));
    }

    std::string hex(64, '0');
    for (std::size_t word = 0; word < state.size(); ++word) {
        // Each call writes eight digits and a NUL, which lands on the first digit of the next
        // word. The words must therefore be written in ascending order, so that the next call
        // overwrites it.
        std::snprintf(hex.data() + 8 * word, 9, "%08x", static_cast<unsigned>(state[word]));
    }
    hex.resize(64); // snprintf's last NUL went into the string's own terminator
    return hex;
}

namespace {

std::int64_t millisNow() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
}

} // namespace

DistinctMillis::DistinctMillis(std::function<std::int64_t()> clock) : clock_(std::move(clock)) {}

std::int64_t DistinctMillis::next() {
    const std::int64_t now = clock_();
    std::lock_guard lock(mutex_);
    // After 1000, readings of 1000 and then 990 give 1001 and 1002. The clock is read outside the
    // lock, so readings may arrive here out of order; the comparison still keeps the results
    // rising.
    last_ = now > last_ ? now : last_ + 1;
    return last_;
}

std::string localTimestampOf(std::int64_t millis) {
    // Seconds and milliseconds of the one reading; floor division keeps both right before 1970.
    std::int64_t seconds = millis / 1000;
    std::int64_t withinSecond = millis % 1000;
    // For -1, division gives 0 and remainder -1; the correction makes that second -1 and 999
    // milliseconds.
    if (withinSecond < 0) {
        withinSecond += 1000;
        --seconds;
    }
    const std::time_t whole = static_cast<std::time_t>(seconds);
    // localtime_r reads TZ once per process unless asked again.
    tzset();
    std::tm local{};
    localtime_r(&whole, &local);
    char text[40];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(text + length, sizeof text - length, ".%03d", static_cast<int>(withinSecond));
    return text;
}

std::string localTimestampMillis() {
    static DistinctMillis stamps(millisNow);
    return localTimestampOf(stamps.next());
}

bool isCatalogId(std::string_view id) {
    return id.size() == 64 &&
           std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string entryIdFor(std::string_view path) { return sha256Hex(path); }

// The stamp keeps two projects of the same name apart.
std::string projectIdFor(std::string_view name, std::string_view stamp) {
    return sha256Hex(std::string(name).append(stamp));
}

std::string snapshotIdFor(std::string_view entryId, std::string_view name, std::string_view stamp) {
    return sha256Hex(std::string(entryId).append(name).append(stamp));
}

std::string projectEntryIdFor(std::string_view projectId, std::string_view entryId, std::string_view stamp,
                              int position) {
    // The position separates rows even where the same entry is added twice to one project under
    // one stamp.
    return sha256Hex(std::string(projectId).append(entryId).append(stamp).append(std::to_string(position)));
}

} // namespace lumivant
