#pragma once
// The catalog's names. Entries, projects, snapshots and project entries are named by the SHA-256
// digest of their defining strings, blobs by the digest of their content; every id is 64
// lower-case hexadecimal digits. Strings are hashed as the bytes they hold: no normalisation of
// case, separators or Unicode form, so two texts naming one file are two entries.
#include <string>
#include <string_view>

namespace lumivant {

// The SHA-256 digest of the bytes as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

// The local time now as "YYYY-MM-DD HH:MM:SS.mmm" (24-hour clock, milliseconds with leading
// zeros, taken from the same clock reading as the seconds). No two stamps of one process share a
// millisecond: a call within the millisecond of the one before waits for the next.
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
