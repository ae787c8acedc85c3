#pragma once
// The rows the catalog hands out: plain values copied out of the database. Texts are UTF-8; a
// NULL column reads as "". Times are Unix seconds as SQLite wrote them, except
// `CatalogEntry::fileModifiedAt`.
#include <cstdint>
#include <string>

namespace lumivant {

// An image as the browser and the project views list it.
struct CatalogItem {
    std::string entryId;
    std::string projectEntryId; // empty for a plain entry
    std::string path;           // the image file, as the catalog stores it
    std::string filename;       // the last element of the path
    std::int32_t rating = 0;    // 0 to 5; 0 means not rated
    std::int32_t colorLabel = 0;
    bool flagged = false;
    std::int64_t updatedAt = 0;
};

// A whole entries row (`projectEntryId` stays empty).
struct CatalogEntry : CatalogItem {
    std::string directory;           // the path without its last element
    std::int64_t fileSize = 0;       // bytes when the entry was made; 0 when unknown
    std::int64_t fileModifiedAt = 0; // seconds since 1601-01-01 00:00:00 UTC; 0 when unknown
    std::string editBlobId;          // empty without an edit
    std::string preview1BlobId;
    std::string preview2BlobId;
    std::int64_t createdAt = 0;
};

struct SnapshotInfo {
    std::string id;
    std::string entryId;
    std::string name;
    std::int64_t createdAt = 0;
};

struct ProjectSummary {
    std::string id;
    std::string name;
    std::string description;
    std::int32_t entryCount = 0; // its project entries
    std::int64_t updatedAt = 0;
};

struct ProjectInfo : ProjectSummary {
    std::string coverBlobId;
    std::int32_t sortOrder = 0;
    std::int64_t createdAt = 0;
};

} // namespace lumivant
