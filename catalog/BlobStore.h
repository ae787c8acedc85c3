#pragma once
// A folder of content-addressed files: each blob is named by the SHA-256 id of its bytes and lives
// in the shard folder of the id's first two digits ("<root>/ab/ab12....json"). A blob is only ever
// seen whole (written by writeWholeFile, app/WholeFileWrite.h) and is never removed, so readers need no lock. A save of content already in
// place writes nothing; a file of that name holding other bytes (damaged) is written again.
//
//   BlobStore edits(catalogFolder + "/blobs/edit_states");
//   const std::string id = edits.writeJson(text);   // "" on failure
//   std::optional<std::string> back = edits.readJson(id);
#include <opencv2/core/mat.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lumivant {

class BlobStore {
public:
    // Creates the folder with every missing parent; throws std::filesystem::filesystem_error.
    explicit BlobStore(std::string root);

    const std::string& root() const { return root_; }

    // The file of an edit blob (".json") or a preview blob (".webp"); empty for anything but a
    // catalog id (64 lower-case hexadecimal digits), so no id read from the database names a file
    // outside the store.
    std::string jsonPath(std::string_view id) const;
    std::string previewPath(std::string_view id) const;

    // Creates the id's shard folder; nothing for anything but a catalog id. Throws the file-system
    // error.
    void ensureShardDirectory(std::string_view id) const;

    // Stores the text and gives its id, or "" when it cannot be written. A blob already in place
    // gives its id without a write; a damaged one (bytes that are not the text) is replaced. File-system failures other than absence throw.
    std::string writeJson(const std::string& text) const;
    // The blob's whole text; nothing for an unknown id or a missing or unreadable file.
    std::optional<std::string> readJson(std::string_view id) const;

    // Encodes the 8-bit image as WebP of the given quality (1 to 100) and stores it; "" for an
    // empty image or when it cannot be encoded or written.
    std::string writePreview(const cv::Mat& image, int quality) const;
    // The decoded image as stored (its own channels and depth); nothing for an unknown id or a
    // missing or undecodable file.
    std::optional<cv::Mat> readPreview(std::string_view id) const;

    // Removes the temporaries that writes of this store left behind when their process was killed:
    // only the writer's names (and those writes took before it) inside its shard folders, of a
    // process that no longer runs or older than any write takes. Gives how many went.
    std::size_t removeStaleTemporaries() const;

private:
    std::string blobPath(std::string_view id, std::string_view extension) const;
    std::string store(const std::string& id, const std::string& path, std::string_view bytes) const;

    std::string root_;
};

} // namespace lumivant
