#pragma once
// One try of each kind of catalog write, made from its record (KeptCatalogWrites.h): the same try
// whether the write was just made or kept from an earlier run. Internal to the catalog library.
//
//   if (isKnownWrite(record)) queue.submit({describeWrite(record), attemptFor(record, database), {}, record});
#include "catalog/CatalogDatabase.h"
#include "catalog/CatalogWriteQueue.h"
#include "catalog/KeptCatalogWrites.h"
#include "catalog/MovedFolders.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumivant {

using CatalogAttempt = std::function<WriteOutcome(CatalogDatabase&)>;

// The column of a preview slot: slot 2 is its own, every other slot is slot 1.
std::string previewColumnName(int slot);

// Whether the record is a write this program makes: a known kind with its values (the tables and
// slots it names among ours, its numbers numbers). Only such a record is tried.
bool isKnownWrite(const CatalogWriteRecord& record);
// For the log: "rating (<entry id>, 3)".
std::string describeWrite(const CatalogWriteRecord& record);
// One try of a known write.
CatalogAttempt attemptFor(const CatalogWriteRecord& record);
// The values of a "traced entry" or "trace" write of the file at the path: path, size, time,
// device, inode (the numbers' bits kept in signed 64-bit text).
std::vector<std::string> traceValues(const std::string& path, const FileTrace& trace);

// The tries of the writes of several statements, each in one transaction (a busy database rolls
// it back, to be tried again whole). Adding gives the ids it added in `added` when asked: an
// unknown project or entry, or an id already there (the write stored once before), is skipped.
WriteOutcome tryAddProjectEntries(CatalogDatabase& db, const std::string& projectId,
                                  const std::vector<std::string>& entryIds, const std::vector<std::string>& ids,
                                  bool copyEdits, std::vector<std::string>* added);
WriteOutcome tryRemoveProjectEntries(CatalogDatabase& db, const std::string& projectId,
                                     const std::vector<std::string>& projectEntryIds);
WriteOutcome tryMovePath(CatalogDatabase& db, const std::string& from, const std::string& to);
WriteOutcome tryCarryPath(CatalogDatabase& db, const std::string& from, const std::string& to);

// A write kept in a file at an exit, to be stored now: `settled` once it is stored (or dropped),
// which removes its file with the last of the file's writes.
struct KeptWriteToStore {
    CatalogWriteRecord record;
    std::uint64_t made = 0;
    std::function<void()> settled;
};
// The writes of the folder's kept files not yet being stored (KeptWritesFiles::toStore), in the
// order they were made; a damaged file set aside and the user told, one not the user's own set
// aside with a line. `queue` settles them: a file is not removed while it leaves.
std::vector<KeptWriteToStore> keptWritesToStore(const std::shared_ptr<KeptWritesFiles>& files,
                                                const CatalogWriteQueue* queue);

} // namespace lumivant
