#pragma once
// Catalog writes as data, and the file that keeps them beside the catalog. A write the database
// could not take before the program left (another program held its lock) is not lost: its record
// goes into "kept-writes.json" in the catalog folder, written whole under a temporary name, synced
// and renamed, and the next start stores the records, in order, before anything reads the catalog.
// The file carries a digest of its records: one that does not read back whole is damaged, never
// half applied.
//
//   writeKeptWrites(folder + "/" + kKeptWritesFile, {{"rating", {entryId, "3"}}});
//   const KeptWrites kept = readKeptWrites(folder + "/" + kKeptWritesFile);
//   if (kept.state == KeptWrites::State::sound) for (const auto& write : kept.writes) ...
#include <string>
#include <vector>

namespace lumivant {

// One write: its kind ("rating", "edit", ...) and its values in the kind's order, as text. The
// values name every id the write makes, so storing it a second time stores the same rows.
struct CatalogWriteRecord {
    std::string kind;
    std::vector<std::string> values;
    bool operator==(const CatalogWriteRecord&) const = default;
};

inline constexpr const char* kKeptWritesFile = "kept-writes.json";

// Replaces the file with the records, in their order; an empty list removes it. False, with the
// system's reason, when it could not be written (the old file then stays as it was).
bool writeKeptWrites(const std::string& path, const std::vector<CatalogWriteRecord>& writes, std::string& reason);

struct KeptWrites {
    enum class State { none, sound, damaged };
    State state = State::none;
    std::vector<CatalogWriteRecord> writes; // sound: every record, in order
    std::string damage;                     // damaged: what is wrong with it
};

// The file's records; none when there is no file.
KeptWrites readKeptWrites(const std::string& path);

// Renames a damaged file to a dated name beside it ("kept-writes.json.damaged-20261217-101500")
// and gives that name; empty when it could not be renamed.
std::string setAsideKeptWrites(const std::string& path);

} // namespace lumivant
