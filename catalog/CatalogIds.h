#pragma once
// The catalog's names. Entries, projects, snapshots and project entries are named by the SHA-256
// digest of their defining strings, blobs by the digest of their content; every id is 64
// lower-case hexadecimal digits. Strings are hashed as the bytes they hold: no normalisation of
// case, separators or Unicode form, so two texts naming one file are two entries.
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>

namespace lumivant {

// The SHA-256 digest of the bytes as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

// Milliseconds since 1970, strictly increasing from call to call, one clock reading each: a reading
// at or before the last value given gives the last + 1, so a burst of calls (thousands of project
// entries added at once) never waits for the clock and may run a few milliseconds ahead of it. Safe
// from any thread.
class DistinctMillis {
public:
    explicit DistinctMillis(std::function<std::int64_t()> clock);
    std::int64_t next();

private:
    std::function<std::int64_t()> clock_;
    std::mutex mutex_;
    std::int64_t last_ = std::numeric_limits<std::int64_t>::min();
};

// The milliseconds since 1970 as local time "YYYY-MM-DD HH:MM:SS.mmm" (24-hour clock, milliseconds
// with leading zeros).
std::string localTimestampOf(std::int64_t millis);

// The process's next stamp (one DistinctMillis on the system clock) as localTimestampOf: no two
// stamps of one process are the same.
std::string localTimestampMillis();

// True for 64 lower-case hexadecimal digits: the only ids that name a blob file.
bool isCatalogId(std::string_view id);

// The id formulas. `stamp` is a fresh localTimestampMillis() for each new row.
std::string entryIdFor(std::string_view path);
std::string projectIdFor(std::string_view name, std::string_view stamp);
std::string snapshotIdFor(std::string_view entryId, std::string_view name, std::string_view stamp);
// `position` is the entry's index in the list being added (0, 1, 2 ...).
std::string projectEntryIdFor(std::string_view projectId, std::string_view entryId, std::string_view stamp,
                              int position);

} // namespace lumivant
