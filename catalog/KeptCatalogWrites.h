#pragma once
// Catalog writes as data, and the files that keep them beside the catalog. A write the database
// could not take before the program left (another program held its lock) is not lost: its record
// goes into a file of kept writes in the catalog folder, written whole under a temporary name,
// synced and renamed, and the next start stores the records, in order, before anything reads the
// catalog. Each file carries a digest of its records: one that does not read back whole is damaged,
// never half applied.
//
// Every exit that keeps writes takes a file name of its own, never one a file has: two programs
// leaving at once never write over each other's writes, and a start that stored a file removes
// that file, never one another program wrote after the start read its files. Each write carries
// when it was made (KeptWriteStamps.h): the next start stores the writes of all the files in that
// order, whatever the files are called; those an earlier version kept, which carry none, first.
// Only the user's own regular files are read, never one reached through a link.
//
//   const std::string file = writeNewKeptWrites(folder, {{{"rating", {entryId, "3"}}, stamps.next()}}, reason);
//   std::vector<KeptWrites> kept;
//   for (const std::string& path : keptWritesFiles(folder)) kept.push_back(readKeptWrites(path)); // sound ones
//   for (const auto& [file, write] : storingOrder(kept)) store(kept[file].writes[write]);
#include "catalog/KeptWriteStamps.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace lumivant {

// One write: its kind ("rating", "edit", ...) and its values in the kind's order, as text. The
// values name every id the write makes, so storing it a second time stores the same rows.
struct CatalogWriteRecord {
    std::string kind;
    std::vector<std::string> values;
    bool operator==(const CatalogWriteRecord&) const = default;
};

// A write kept for the next start, with when it was made (0: kept by an earlier version).
struct StampedWrite {
    CatalogWriteRecord record;
    std::uint64_t made = 0;
    bool operator==(const StampedWrite&) const = default;
};

// The one file an earlier version kept its writes in; read as the oldest of the files.
inline constexpr const char* kKeptWritesFile = "kept-writes.json";

// Replaces the file with the records, in their order, each with its stamp in `made` (none, as an
// earlier version wrote them, when `made` is empty); an empty list removes it. False, with the
// system's reason, when it could not be written (the old file then stays as it was).
bool writeKeptWrites(const std::string& path, const std::vector<CatalogWriteRecord>& writes, std::string& reason,
                     const std::vector<std::uint64_t>& made = {});

// Writes the writes (not none) into a new file in the folder, named
// "kept-writes-<UTC time>-<process id>-<count>.json" and taken only while no file has the name.
// Its path; empty, with the system's reason, when it could not be written.
std::string writeNewKeptWrites(const std::string& folder, const std::vector<StampedWrite>& writes, std::string& reason);

// The files of kept writes in the folder, oldest first (the earlier version's file before all);
// none when the folder cannot be read.
std::vector<std::string> keptWritesFiles(const std::string& folder);

struct KeptWrites {
    // foreign: not the user's own regular file (another user's, a link, a device): never read.
    enum class State { none, sound, damaged, foreign };
    State state = State::none;
    std::vector<CatalogWriteRecord> writes; // sound: every record, in order
    std::vector<std::uint64_t> made;        // sound: when each was made (0: by an earlier version)
    std::string damage;                     // damaged or foreign: what is wrong with it
};

// The file's records; none when there is no file.
KeptWrites readKeptWrites(const std::string& path);

// The order in which the writes of the files (sound ones, in the order keptWritesFiles gives
// them) are stored: by when they were made; of the same stamp (an earlier version's), in the files'
// order, each file's in its own. Each as (file, write).
std::vector<std::pair<std::size_t, std::size_t>> storingOrder(const std::vector<KeptWrites>& files);

// Renames a damaged file to a dated name beside it ("kept-writes.json.damaged-20261217-101500")
// and gives that name; empty when it could not be renamed.
std::string setAsideKeptWrites(const std::string& path);

// The files of kept writes one program deals with: those it stores at its opening, each removed
// once its writes are stored (or once those of them still kept are in a newer file), and the one
// it keeps its own writes in at its exit, replaced by its next keep. Any thread.
class KeptWritesFiles {
public:
    explicit KeptWritesFiles(std::string folder);

    // The folder's files not marked yet and not this program's own, oldest first, each marked as
    // being stored.
    std::vector<std::string> toStore();
    // Every write of the file is stored (or dropped and told): it goes, when still marked.
    void stored(const std::string& file);
    // The file is not stored (damaged): no longer marked, it stays as the caller left it.
    void leave(const std::string& file);
    // Keeps the writes in a new file, in place of this program's earlier one; the files being
    // stored go too, since what of them is not stored is among the writes. False, with the
    // reason kept for refusal(), when the file could not be written: then every file stays.
    bool keep(const std::vector<StampedWrite>& writes);
    // When a write made now was made, for its keeping (KeptWriteStamps::next).
    std::uint64_t stamp() { return stamps_.next(); }
    // Why the last keep failed; empty after one that did not.
    std::string refusal() const;
    const std::string& folder() const { return folder_; }

private:
    const std::string folder_;
    KeptWriteStamps stamps_;
    mutable std::mutex mutex_;
    std::vector<std::string> storing_;
    std::string own_;
    std::string refusal_;
};

} // namespace lumivant
