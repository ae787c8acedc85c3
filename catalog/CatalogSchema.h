#pragma once
// The catalog's schema, version 1. Every table, index and trigger is created "IF NOT EXISTS", so
// the script runs over an existing catalog without changing it.
#include <array>
#include <string_view>

namespace lumivant::catalog_schema {

// The connection's settings, run one by one on every open, outside any transaction (a journal
// mode set inside one is ignored).
inline constexpr std::array<std::string_view, 4> kPragmas = {
    "PRAGMA journal_mode = WAL",
    "PRAGMA synchronous = NORMAL",
    "PRAGMA foreign_keys = ON",
    "PRAGMA cache_size = -65536",
};

// The tables, indexes, triggers and `meta` rows, run inside one transaction. The schema version
// comes last: it vouches for everything before it.
inline constexpr std::string_view kScript = R"SQL(
CREATE TABLE IF NOT EXISTS meta (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
) WITHOUT ROWID;

INSERT OR IGNORE INTO meta VALUES ('created_at', strftime('%s', 'now'));

CREATE TABLE IF NOT EXISTS entries (
    id TEXT PRIMARY KEY,
    path TEXT NOT NULL UNIQUE,
    filename TEXT NOT NULL,
    directory TEXT NOT NULL,
    file_size INTEGER DEFAULT 0,
    file_modified_at INTEGER DEFAULT 0,
    rating INTEGER DEFAULT 0 CHECK (rating BETWEEN 0 AND 5),
    color_label INTEGER DEFAULT 0 CHECK (color_label BETWEEN 0 AND 7),
    flagged INTEGER DEFAULT 0,
    edit_blob_id TEXT,
    preview1_blob_id TEXT,
    preview2_blob_id TEXT,
    created_at INTEGER NOT NULL DEFAULT (strftime('%s', 'now')),
    updated_at INTEGER NOT NULL DEFAULT (strftime('%s', 'now'))
);
CREATE INDEX IF NOT EXISTS idx_entries_path ON entries(path);
CREATE INDEX IF NOT EXISTS idx_entries_directory ON entries(directory);
CREATE INDEX IF NOT EXISTS idx_entries_rating ON entries(rating) WHERE rating > 0;
CREATE INDEX IF NOT EXISTS idx_entries_flagged ON entries(flagged) WHERE flagged = 1;
CREATE INDEX IF NOT EXISTS idx_entries_updated ON entries(updated_at DESC);

CREATE TABLE IF NOT EXISTS snapshots (
    id TEXT PRIMARY KEY,
    entry_id TEXT NOT NULL REFERENCES entries(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    edit_blob_id TEXT NOT NULL,
    preview_blob_id TEXT,
    created_at INTEGER NOT NULL DEFAULT (strftime('%s', 'now')),
    UNIQUE(entry_id, name)
);
CREATE INDEX IF NOT EXISTS idx_snapshots_entry ON snapshots(entry_id);

CREATE TABLE IF NOT EXISTS projects (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    description TEXT DEFAULT '',
    cover_blob_id TEXT,
    sort_order INTEGER DEFAULT 0,
    created_at INTEGER NOT NULL DEFAULT (strftime('%s', 'now')),
    updated_at INTEGER NOT NULL DEFAULT (strftime('%s', 'now'))
);

CREATE TABLE IF NOT EXISTS project_entries (
    id TEXT PRIMARY KEY,
    project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
    entry_id TEXT NOT NULL REFERENCES entries(id) ON DELETE CASCADE,
    edit_blob_id TEXT,
    preview1_blob_id TEXT,
    preview2_blob_id TEXT,
    sort_order INTEGER DEFAULT 0,
    created_at INTEGER NOT NULL DEFAULT (strftime('%s', 'now')),
    updated_at INTEGER NOT NULL DEFAULT (strftime('%s', 'now'))
);
CREATE INDEX IF NOT EXISTS idx_pe_project ON project_entries(project_id, sort_order);
CREATE INDEX IF NOT EXISTS idx_pe_entry ON project_entries(entry_id);

CREATE TABLE IF NOT EXISTS tags (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL UNIQUE,
    color INTEGER DEFAULT 0
);

CREATE TABLE IF NOT EXISTS entry_tags (
    entry_id TEXT NOT NULL REFERENCES entries(id) ON DELETE CASCADE,
    tag_id INTEGER NOT NULL REFERENCES tags(id) ON DELETE CASCADE,
    PRIMARY KEY (entry_id, tag_id)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS idx_et_tag ON entry_tags(tag_id);

CREATE TRIGGER IF NOT EXISTS entries_updated AFTER UPDATE ON entries
BEGIN
    UPDATE entries SET updated_at = strftime('%s', 'now') WHERE id = NEW.id;
END;
CREATE TRIGGER IF NOT EXISTS projects_updated AFTER UPDATE ON projects
BEGIN
    UPDATE projects SET updated_at = strftime('%s', 'now') WHERE id = NEW.id;
END;
CREATE TRIGGER IF NOT EXISTS pe_updated AFTER UPDATE ON project_entries
BEGIN
    UPDATE project_entries SET updated_at = strftime('%s', 'now') WHERE id = NEW.id;
END;

INSERT OR IGNORE INTO meta VALUES ('schema_version', '1');
)SQL";

// What the catalog keeps of each entry's file as last met, beside the entry: its size, time and
// place on its disk (device and inode numbers; 0 and 0 when not known), by which a folder renamed
// or moved on its disk is known by its own files (MovedFolders.h). Run on every open, so that a
// catalog made without it gains it; its entries then have no trace until the file is met again.
inline constexpr std::string_view kFileTraces = R"SQL(
CREATE TABLE IF NOT EXISTS file_traces (
    entry_id TEXT PRIMARY KEY REFERENCES entries(id) ON DELETE CASCADE,
    file_size INTEGER NOT NULL,
    file_modified_at INTEGER NOT NULL,
    device INTEGER NOT NULL,
    inode INTEGER NOT NULL
) WITHOUT ROWID
)SQL";

// The place on its disk of each folder listed, as last listed (device and inode numbers): a folder
// renamed keeps it, so one whose files were all saved anew since is still known as a folder to
// ask about (MovedFolders.h). Run on every open, as the trace table is.
inline constexpr std::string_view kFolderTraces = R"SQL(
CREATE TABLE IF NOT EXISTS folder_traces (
    directory TEXT PRIMARY KEY,
    device INTEGER NOT NULL,
    inode INTEGER NOT NULL
) WITHOUT ROWID
)SQL";

// The entries by file name, with their folder: the folders a gone folder's files may have been
// recorded in are found without reading the entries (CatalogRepository::foldersRecordingNames).
// Run on every open, as the trace table is, so that a catalog made without it gains it.
inline constexpr std::string_view kFileNameIndex =
    "CREATE INDEX IF NOT EXISTS idx_entries_filename ON entries(filename, directory)";

} // namespace lumivant::catalog_schema
