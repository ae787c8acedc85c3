// The repository's writes as records: the one try of each kind, what each shows while it is kept,
// and the records kept beside the catalog when the program left, stored at the next opening.
#include "catalog/CatalogRepository.h"

#include "app/Handover.h"
#include "app/Log.h"
#include "catalog/BlobStore.h"
#include "catalog/CatalogDiagnostics.h"
#include "catalog/CatalogIds.h"
#include "catalog/CatalogManager.h"
#include "catalog/CatalogPendingValues.h"
#include "catalog/CatalogSchema.h"
#include "catalog/CatalogStatements.h"
#include "catalog/CatalogWriteAttempts.h"
#include "catalog/ClosedCatalogNotice.h"
#include "catalog/KeptCatalogWrites.h"
#include "state/EditSettings.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace lumivant {

using namespace catalog_sql;

namespace {

constexpr std::string_view kKeptWritesTag = "[CatalogManager] ";

// The kinds of write, as their records name them (the names stay as kept files hold them).
enum class WriteKind {
    entry,
    tracedEntry,
    trace,
    traces,
    folderTrace,
    rating,
    edit,
    clearEdit,
    preview,
    snapshot,
    deleteSnapshot,
    project,
    deleteProject,
    renameProject,
    addToProject,
    removeFromProject,
    move,
    carry,
};

struct WriteShape {
    std::string_view name;
    WriteKind kind;
    std::size_t values; // the fixed ones
    std::size_t group;  // a list of groups of this many may follow; 0: none
};

constexpr WriteShape kShapes[] = {
    {"entry", WriteKind::entry, 3, 0},             // path, size, modification time (kept by an earlier version)
    {"traced entry", WriteKind::tracedEntry, 5, 0}, // path, size, modification time, device, inode
    {"trace", WriteKind::trace, 5, 0},             // the same, of an entry's file met again
    {"traces", WriteKind::traces, 0, 5},           // then the same of each file listed that is new or changed
    {"folder trace", WriteKind::folderTrace, 3, 0}, // folder, device, inode
    {"rating", WriteKind::rating, 2, 0},           // entry id, rating
    {"edit", WriteKind::edit, 3, 0},               // table, id, edit blob id
    {"clear edit", WriteKind::clearEdit, 2, 0},    // table, id
    {"preview", WriteKind::preview, 4, 0},         // table, id, slot, preview blob id
    {"snapshot", WriteKind::snapshot, 5, 0},       // snapshot id, entry id, name, edit blob id, creation time
    {"delete snapshot", WriteKind::deleteSnapshot, 1, 0}, // snapshot id
    {"project", WriteKind::project, 2, 0},                // project id, name
    {"delete project", WriteKind::deleteProject, 1, 0},   // project id
    {"rename project", WriteKind::renameProject, 2, 0},   // project id, name
    // project id, copy edits (1 or 0); then entry id and project entry id
    {"add to project", WriteKind::addToProject, 2, 2},
    {"remove from project", WriteKind::removeFromProject, 1, 1}, // project id; then project entry ids
    {"move", WriteKind::move, 2, 0},                             // old path, new path
    {"carry", WriteKind::carry, 2, 0},                           // gone path, path of its copy
};

// The one place a record's kind is read: its shape, none for a kind this program does not write.
const WriteShape* shapeOf(const CatalogWriteRecord& record) {
    const auto shape = std::find_if(std::begin(kShapes), std::end(kShapes),
                                    [&](const WriteShape& s) { return record.kind == s.name; });
    return shape == std::end(kShapes) ? nullptr : shape;
}

std::optional<std::int64_t> number(const std::string& text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

bool isTable(const std::string& text) { return text == "entries" || text == "project_entries"; }

// Slot 2 holds the film picture of the edit stored beside it: whatever writes another edit lets it
// go, and the editor stores the picture of the new edit after it; the same edit written again (an
// image closed unchanged) keeps it. The right-hand sides read the row as it was.
std::string editUpdate(const std::string& table, const std::string& editBlob) {
    const std::string picture = previewColumnName(2);
    return "UPDATE " + table + " SET edit_blob_id = " + editBlob + ", " + picture + " = CASE WHEN edit_blob_id IS " +
           editBlob + " THEN " + picture + " END WHERE id = ?";
}

// Begins the transaction of a write that records traces, their table made first where an older
// catalog lacks it.
WriteOutcome beginTraceWrite(CatalogDatabase& db, const CatalogTransaction& transaction) {
    if (!transaction.begun()) {
        return transaction.busy() ? WriteOutcome::busy : WriteOutcome::failed;
    }
    return tryStep(db, std::string(catalog_schema::kFileTraces));
}

} // namespace

std::string previewColumnName(int slot) { return slot == 2 ? "preview2_blob_id" : "preview1_blob_id"; }

bool isKnownWrite(const CatalogWriteRecord& record) {
    const WriteShape* shape = shapeOf(record);
    if (shape == nullptr) {
        return false;
    }
    const std::vector<std::string>& v = record.values;
    const bool counted = shape->group == 0
                             ? v.size() == shape->values
                             : v.size() >= shape->values && (v.size() - shape->values) % shape->group == 0;
    if (!counted) {
        return false;
    }
    // What goes into a statement's text, and the numbers.
    switch (shape->kind) {
    case WriteKind::entry:
        return number(v[1]) && number(v[2]);
    case WriteKind::tracedEntry:
    case WriteKind::trace:
        return number(v[1]) && number(v[2]) && number(v[3]) && number(v[4]);
    case WriteKind::folderTrace:
        return number(v[1]) && number(v[2]);
    case WriteKind::traces:
        for (std::size_t i = 0; i < v.size(); i += 5) {
            if (!number(v[i + 1]) || !number(v[i + 2]) || !number(v[i + 3]) || !number(v[i + 4])) return false;
        }
        return true;
    case WriteKind::rating:
        return number(v[1]).has_value();
    case WriteKind::edit:
    case WriteKind::clearEdit:
        return isTable(v[0]);
    case WriteKind::preview:
        return isTable(v[0]) && (v[2] == "1" || v[2] == "2");
    case WriteKind::snapshot:
        return number(v[4]).has_value();
    case WriteKind::addToProject:
        return v[1] == "1" || v[1] == "0";
    case WriteKind::deleteSnapshot:
    case WriteKind::project:
    case WriteKind::deleteProject:
    case WriteKind::renameProject:
    case WriteKind::removeFromProject:
    case WriteKind::move:
    case WriteKind::carry:
        return true;
    }
    return true;
}

std::string describeWrite(const CatalogWriteRecord& record) {
    std::string text = record.kind + " (";
    for (std::size_t i = 0; i < record.values.size(); ++i) {
        text += (i > 0 ? ", " : "") + record.values[i];
    }
    return text + ")";
}

std::vector<std::string> traceValues(const std::string& path, const FileTrace& trace) {
    return {path, std::to_string(trace.size), std::to_string(trace.modifiedAt),
            std::to_string(static_cast<std::int64_t>(trace.device)), std::to_string(static_cast<std::int64_t>(trace.inode))};
}

CatalogAttempt attemptFor(const CatalogWriteRecord& record) {
    const std::vector<std::string> v = record.values;
    const WriteShape* shape = shapeOf(record);
    if (shape == nullptr) { // not a write of this program's: isKnownWrite keeps it from here
        return [](CatalogDatabase&) { return WriteOutcome::failed; };
    }
    switch (shape->kind) {
    case WriteKind::entry: {
        const std::string id = entryIdFor(v[0]);
        const std::filesystem::path split(v[0]);
        const std::string filename = split.filename().string();
        const std::string directory = split.parent_path().string();
        const std::int64_t size = *number(v[1]);
        const std::int64_t modifiedAt = *number(v[2]);
        return [=](CatalogDatabase& db) {
            std::unique_lock lock(db.lock);
            const CatalogStatement statement =
                db.prepare("INSERT OR IGNORE INTO entries (id, path, filename, directory, file_size, file_modified_at) "
                           "VALUES (?, ?, ?, ?, ?, ?)");
            if (!statement) {
                return outcomeOf(db.lastResult()) == WriteOutcome::busy ? WriteOutcome::busy : WriteOutcome::failed;
            }
            bindAll(statement.get(), id, v[0], filename, directory, size, modifiedAt);
            // An existing row stays as first recorded; any other failure but a busy database is
            // taken as that, too.
            return outcomeOf(sqlite3_step(statement.get())) == WriteOutcome::busy ? WriteOutcome::busy
                                                                                  : WriteOutcome::done;
        };
    }
    case WriteKind::tracedEntry:
    case WriteKind::trace: {
        const bool entry = shape->kind == WriteKind::tracedEntry;
        const std::int64_t size = *number(v[1]);
        const std::int64_t modifiedAt = *number(v[2]);
        const std::int64_t device = *number(v[3]);
        const std::int64_t inode = *number(v[4]);
        return [=](CatalogDatabase& db) {
            std::unique_lock lock(db.lock);
            CatalogTransaction transaction(db);
            if (const WriteOutcome begun = beginTraceWrite(db, transaction); begun != WriteOutcome::done) {
                return begun;
            }
            if (entry) {
                const std::filesystem::path split(v[0]);
                const WriteOutcome outcome = tryStep(
                    db,
                    "INSERT OR IGNORE INTO entries (id, path, filename, directory, file_size, file_modified_at) "
                    "VALUES (?, ?, ?, ?, ?, ?)",
                    entryIdFor(v[0]), v[0], split.filename().string(), split.parent_path().string(), size, modifiedAt);
                if (outcome == WriteOutcome::busy) return outcome;
            }
            // A new entry's trace is its first; a file met again replaces what was kept of it.
            const std::string verb = entry ? "INSERT OR IGNORE" : "INSERT OR REPLACE";
            const WriteOutcome outcome =
                tryStep(db,
                        verb + " INTO file_traces (entry_id, file_size, file_modified_at, device, inode) "
                               "SELECT id, ?, ?, ?, ? FROM entries WHERE path = ?",
                        size, modifiedAt, device, inode, v[0]);
            if (outcome != WriteOutcome::done) return outcome;
            transaction.commit();
            return WriteOutcome::done;
        };
    }
    case WriteKind::traces: {
        return [=](CatalogDatabase& db) {
            std::unique_lock lock(db.lock);
            CatalogTransaction transaction(db);
            if (const WriteOutcome begun = beginTraceWrite(db, transaction); begun != WriteOutcome::done) {
                return begun;
            }
            // Every file met gets its entry, so that its place is kept: a folder renamed later is
            // known by all its files, not only by those the user worked on.
            for (std::size_t i = 0; i < v.size(); i += 5) {
                const std::string& path = v[i];
                const std::filesystem::path split(path);
                const std::int64_t size = *number(v[i + 1]);
                const std::int64_t modifiedAt = *number(v[i + 2]);
                WriteOutcome outcome = tryStep(
                    db,
                    "INSERT OR IGNORE INTO entries (id, path, filename, directory, file_size, file_modified_at) "
                    "VALUES (?, ?, ?, ?, ?, ?)",
                    entryIdFor(path), path, split.filename().string(), split.parent_path().string(), size, modifiedAt);
                if (outcome != WriteOutcome::done) return outcome;
                outcome = tryStep(db,
                                  "INSERT OR REPLACE INTO file_traces (entry_id, file_size, file_modified_at, device, "
                                  "inode) SELECT id, ?, ?, ?, ? FROM entries WHERE path = ?",
                                  size, modifiedAt, *number(v[i + 3]), *number(v[i + 4]), path);
                if (outcome != WriteOutcome::done) return outcome;
            }
            transaction.commit();
            return WriteOutcome::done;
        };
    }
    case WriteKind::folderTrace: {
        const std::int64_t device = *number(v[1]);
        const std::int64_t inode = *number(v[2]);
        return [=](CatalogDatabase& db) {
            std::unique_lock lock(db.lock);
            if (WriteOutcome outcome = tryStep(db, std::string(catalog_schema::kFolderTraces));
                outcome != WriteOutcome::done) {
                return outcome;
            }
            return tryStep(db, "INSERT OR REPLACE INTO folder_traces (directory, device, inode) VALUES (?, ?, ?)", v[0],
                           device, inode);
        };
    }
    case WriteKind::rating: {
        const auto rating = static_cast<std::int32_t>(*number(v[1]));
        return [=](CatalogDatabase& db) {
            return tryWrite(db, "UPDATE entries SET rating = ? WHERE id = ?", rating, v[0]);
        };
    }
    case WriteKind::edit: {
        // The blob is ?1 twice over; the id is ?2.
        return [=](CatalogDatabase& db) { return tryWrite(db, editUpdate(v[0], "?1"), v[2], v[1]); };
    }
    case WriteKind::clearEdit: {
        return [=](CatalogDatabase& db) { return tryWrite(db, editUpdate(v[0], "NULL"), v[1]); };
    }
    case WriteKind::preview: {
        const std::string sql =
            "UPDATE " + v[0] + " SET " + previewColumnName(v[2] == "2" ? 2 : 1) + " = ? WHERE id = ?";
        return [=](CatalogDatabase& db) { return tryWrite(db, sql, v[3], v[1]); };
    }
    case WriteKind::snapshot: {
        // A snapshot of the same name replaces the old one; an unknown entry breaks the foreign key.
        return [=](CatalogDatabase& db) {
            return tryWrite(db,
                            "INSERT OR REPLACE INTO snapshots (id, entry_id, name, edit_blob_id) VALUES (?, ?, ?, ?)",
                            v[0], v[1], v[2], v[3]);
        };
    }
    case WriteKind::deleteSnapshot: {
        return [=](CatalogDatabase& db) { return tryWrite(db, "DELETE FROM snapshots WHERE id = ?", v[0]); };
    }
    case WriteKind::project: {
        // Its id already there is this project, stored once before.
        return [=](CatalogDatabase& db) {
            return tryWrite(db, "INSERT OR IGNORE INTO projects (id, name) VALUES (?, ?)", v[0], v[1]);
        };
    }
    case WriteKind::deleteProject: {
        // The foreign key's cascade deletes the project entries in the same statement.
        return [=](CatalogDatabase& db) { return tryWrite(db, "DELETE FROM projects WHERE id = ?", v[0]); };
    }
    case WriteKind::renameProject: {
        return
            [=](CatalogDatabase& db) { return tryWrite(db, "UPDATE projects SET name = ? WHERE id = ?", v[1], v[0]); };
    }
    case WriteKind::addToProject: {
        std::vector<std::string> entryIds;
        std::vector<std::string> ids;
        for (std::size_t i = 2; i + 1 < v.size(); i += 2) {
            entryIds.push_back(v[i]);
            ids.push_back(v[i + 1]);
        }
        return [=](CatalogDatabase& db) { return tryAddProjectEntries(db, v[0], entryIds, ids, v[1] == "1", nullptr); };
    }
    case WriteKind::removeFromProject: {
        const std::vector<std::string> ids(v.begin() + 1, v.end());
        return [=](CatalogDatabase& db) { return tryRemoveProjectEntries(db, v[0], ids); };
    }
    case WriteKind::carry:
        return [=](CatalogDatabase& db) { return tryCarryPath(db, v[0], v[1]); };
    case WriteKind::move:
        return [=](CatalogDatabase& db) { return tryMovePath(db, v[0], v[1]); };
    }
    return [](CatalogDatabase&) { return WriteOutcome::failed; };
}

bool CatalogRepository::submit(CatalogWriteRecord record, const EditSettings* edit, bool* kept,
                               std::function<WriteOutcome(CatalogDatabase&)> attempt, std::function<void()> settled,
                               std::optional<std::uint64_t> made) const {
    CatalogDatabase* database = manager_->database();
    if (database == nullptr) {
        if (settled) {
            settled();
        }
        return false;
    }
    if (!attempt) {
        attempt = attemptFor(record);
    }
    // What the write will store, shown until it settles. A kept edit or snapshot from an earlier
    // run is read from its blob.
    const std::vector<std::string>& v = record.values;
    const auto storedEdit = [&](const std::string& blobId) -> std::optional<EditSettings> {
        if (edit != nullptr) return *edit;
        const std::optional<std::string> text = manager_->editStore().readJson(blobId);
        return text ? parseEditSettings(*text) : std::nullopt;
    };
    std::function<void()> shown;
    const WriteShape* shape = shapeOf(record);
    switch (shape != nullptr ? shape->kind : WriteKind::project) { // an unknown write shows nothing
    case WriteKind::move:
        // Read at the new path through the old one meanwhile; told once settled, so that what is
        // shown under the new path is read again as stored.
        shown = [this, moved = moved_, to = v[1], token = pending_->moves.add(v[0], v[1])] {
            pending_->moves.settle(token);
            const auto tell = [moved, to] { moved->onNext(to); };
            if (!postToApplication(tell)) tell();
        };
        break;
    case WriteKind::carry:
        // Nothing is shown before it is stored (the copy's own work stays in view); once stored,
        // what is shown of the copy is read again.
        shown = [moved = moved_, to = v[1]] {
            const auto tell = [moved, to] { moved->onNext(to); };
            if (!postToApplication(tell)) tell();
        };
        break;
    case WriteKind::rating: {
        const auto rating = static_cast<std::int32_t>(*number(v[1]));
        shown = [this, id = v[0], token = pending_->ratings.set(v[0], rating)] { pending_->ratings.settle(id, token); };
        break;
    }
    case WriteKind::edit:
    case WriteKind::clearEdit: {
        std::optional<EditSettings> value;
        const bool clears = shape->kind == WriteKind::clearEdit;
        if (!clears) value = storedEdit(v[2]);
        if (clears || value) {
            const std::string key = pendingEditKey(v[0], v[1]);
            shown = [this, key, token = pending_->edits.set(key, value)] { pending_->edits.settle(key, token); };
        }
        break;
    }
    case WriteKind::snapshot:
    case WriteKind::deleteSnapshot: {
        std::optional<PendingSnapshot> snapshot;
        if (shape->kind == WriteKind::deleteSnapshot) {
            snapshot = PendingSnapshot{{v[0], {}, {}, 0}, {}, true};
        } else if (const std::optional<EditSettings> value = storedEdit(v[3])) {
            snapshot = PendingSnapshot{{v[0], v[1], v[2], *number(v[4])}, *value, false};
        }
        if (snapshot) {
            shown = [this, id = v[0], token = pending_->snapshots.set(v[0], *snapshot)] {
                pending_->snapshots.settle(id, token);
            };
        }
        break;
    }
    default: // nothing shown meanwhile
        break;
    }
    const CatalogWriteQueue::Submitted submitted =
        writes_->submit({describeWrite(record), [database, attempt = std::move(attempt)] { return attempt(*database); },
                         [shown = std::move(shown), settled = std::move(settled)] {
                             if (shown) shown();
                             if (settled) settled();
                         },
                         std::move(record), made});
    if (kept != nullptr) {
        *kept = submitted == CatalogWriteQueue::Submitted::kept;
    }
    return submitted != CatalogWriteQueue::Submitted::failed;
}

std::vector<KeptWriteToStore> keptWritesToStore(const std::shared_ptr<KeptWritesFiles>& files,
                                                const CatalogWriteQueue* queue) {
    std::vector<std::string> paths;
    std::vector<KeptWrites> sound;
    for (const std::string& path : files->toStore()) {
        KeptWrites kept = readKeptWrites(path);
        if (kept.state == KeptWrites::State::none) {
            files->leave(path);
            continue;
        }
        if (kept.state == KeptWrites::State::foreign) {
            // Another user's file (or a link) under our name is none of the user's work: never
            // stored, and out of the way of the next start.
            files->leave(path);
            const std::string aside = setAsideKeptWrites(path);
            log(levels::warning, "[CatalogManager]", "Kept changes not stored, the file is not the user's own:", path,
                aside.empty() ? std::string("(left in place)") : "set aside as " + aside);
            continue;
        }
        // Applied whole or not at all: one write out of its order could undo a later one.
        const bool known =
            kept.state == KeptWrites::State::sound && std::all_of(kept.writes.begin(), kept.writes.end(), isKnownWrite);
        if (!known) {
            const std::string why =
                kept.state == KeptWrites::State::damaged ? kept.damage : "it holds a write this program does not make";
            writeCatalogDiagnostic(kKeptWritesTag, "Kept changes damaged: " + path + ": " + why);
            files->leave(path);
            reportDamagedKeptWrites(path, setAsideKeptWrites(path), why);
            continue;
        }
        if (kept.writes.empty()) {
            files->stored(path);
            continue;
        }
        writeCatalogDiagnostic(kKeptWritesTag,
                               "Storing " + std::to_string(kept.writes.size()) + " changes kept at the last exit");
        log(levels::info, "[CatalogManager]", "Storing catalog changes kept at the last exit:", kept.writes.size());
        paths.push_back(path);
        sound.push_back(std::move(kept));
    }
    // Each file goes once the last of its writes is stored (or dropped, and told): before any later
    // write, which waits behind them, so a start after a crash never stores them over it. Settled
    // as the program leaves, they are in the file written anew (which takes the place of these),
    // or stay in these.
    std::vector<std::function<void()>> settledOf;
    for (std::size_t file = 0; file < sound.size(); ++file) {
        auto remaining = std::make_shared<std::atomic<std::size_t>>(sound[file].writes.size());
        // The queue itself, not the repository's pointer to it: the last may be settled by the
        // queue's own end, inside the destruction of that pointer.
        settledOf.push_back([queue, remaining, path = paths[file], files] {
            if (remaining->fetch_sub(1) == 1 && !queue->leaving()) {
                files->stored(path);
            }
        });
    }
    std::vector<KeptWriteToStore> writes;
    for (const auto& [file, write] : storingOrder(sound)) {
        writes.push_back({sound[file].writes[write], sound[file].made[write], settledOf[file]});
    }
    return writes;
}

void CatalogRepository::storeKeptWrites() const {
    // A closed catalog leaves them for a start that opens it.
    if (manager_->database() == nullptr) {
        return;
    }
    // Only the files there now: one another program writes as it leaves later is stored before
    // this program's next write that would run at once (the queue asks), or by the next start.
    std::size_t refused = 0;
    for (KeptWriteToStore& kept : keptWritesToStore(keptFiles_, writes_.get())) {
        if (!submit(std::move(kept.record), nullptr, nullptr, {}, std::move(kept.settled), kept.made)) {
            ++refused;
        }
    }
    // Refused at once, as the queue's worker tells of those refused when their turn came.
    if (refused > 0) {
        reportUnstoredChanges(0, refused, [unstored = unstored_, refused] { unstored->onNext(refused); });
    }
}

std::size_t CatalogRepository::keepPendingWritesForNextStart() const { return writes_->keepForNextStart(); }

std::size_t CatalogRepository::storeOrKeepPendingWritesAgain() const { return writes_->storeOrKeepAgain(); }

std::string CatalogRepository::keptWritesRefusal() const { return keptFiles_->refusal(); }

const std::string& CatalogRepository::keptWritesFolder() const { return keptFiles_->folder(); }

} // namespace lumivant
