#include "catalog/BlobStore.h"

#include "app/WholeFileWrite.h"

#include "catalog/CatalogIds.h"
#include "catalog/FsUtil.h"
#include "imaging/WebpCodec.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace lumivant {

namespace {

namespace fs = std::filesystem;

// A blob counts as in place when a file of its name holds exactly its bytes. An empty one is
// what a power loss can leave of a file renamed before its bytes reached the disk; any other
// difference is damage (a disk error, a hand edit): either way the blob is written again, so a
// save of the same content repairs it. Comparing with the bytes at hand is the cheap form of
// testing that the file's bytes hash to its name.
bool blobInPlace(const std::string& path, std::string_view bytes) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error && error != std::errc::no_such_file_or_directory) {
        throw fs::filesystem_error("blob exists", path, error);
    }
    if (!fs::exists(status)) {
        return false;
    }
    const std::uintmax_t size = fs::file_size(path, error);
    if (error || size != bytes.size() || size == 0) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::string held(bytes.size(), '\0');
    return in.read(held.data(), static_cast<std::streamsize>(held.size())) && held == bytes;
}

bool isShardName(std::string_view name) {
    const auto hexDigit = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    return name.size() == 2 && hexDigit(name[0]) && hexDigit(name[1]);
}

// The process id of a name the store's writes took before they went through writeWholeFile
// ("<id>.<extension>.<pid>-<n>.tmp" with an id and an extension of this store); 0 for any other name.
long formerTemporaryWriter(std::string_view name) {
    constexpr std::string_view kTmp = ".tmp";
    if (name.size() < 64 || !isCatalogId(name.substr(0, 64)) || !name.ends_with(kTmp)) {
        return 0;
    }
    std::string_view rest = name.substr(64, name.size() - 64 - kTmp.size());
    if (!rest.starts_with(".json.") && !rest.starts_with(".webp.")) {
        return 0;
    }
    rest.remove_prefix(6);
    const std::size_t dash = rest.find('-');
    const auto allDigits = [](std::string_view text) {
        return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (dash == std::string_view::npos || !allDigits(rest.substr(0, dash)) || !allDigits(rest.substr(dash + 1)) ||
        dash > 9) {
        return 0;
    }
    return std::stol(std::string(rest.substr(0, dash)));
}

// What killed writes left in a shard: the writer's temporaries, and those of the former names.
LeftBehind shardTemporaries() {
    LeftBehind left = writerTemporaries();
    left.owner = [](const std::string& name) {
        const long owner = tmpSuffixOwner(name);
        return owner != 0 ? owner : formerTemporaryWriter(name);
    };
    return left;
}

} // namespace

BlobStore::BlobStore(std::string root) : root_(std::move(root)) { fs::create_directories(root_); }

std::string BlobStore::blobPath(std::string_view id, std::string_view extension) const {
    if (!isCatalogId(id)) {
        return {};
    }
    return root_ + "/" + std::string(id.substr(0, 2)) + "/" + std::string(id) + std::string(extension);
}

std::string BlobStore::jsonPath(std::string_view id) const { return blobPath(id, ".json"); }

std::string BlobStore::previewPath(std::string_view id) const { return blobPath(id, ".webp"); }

void BlobStore::ensureShardDirectory(std::string_view id) const {
    if (isCatalogId(id)) {
        fs::create_directories(root_ + "/" + std::string(id.substr(0, 2)));
    }
}

std::string BlobStore::store(const std::string& id, const std::string& path, std::string_view bytes) const {
    if (blobInPlace(path, bytes)) {
        return id;
    }
    ensureShardDirectory(id);
    return writeWholeFile(path, bytes) ? id : std::string();
}

std::size_t BlobStore::removeStaleTemporaries() const {
    std::size_t removed = 0;
    std::error_code error;
    for (const fs::directory_entry& shard : fs::directory_iterator(root_, error)) {
        if (isShardName(shard.path().filename().string()) && shard.is_directory(error) && !shard.is_symlink(error)) {
            removed += removeLeftBehind(shard.path(), shardTemporaries());
        }
    }
    return removed;
}

std::string BlobStore::writeJson(const std::string& text) const {
    const std::string id = sha256Hex(text);
    return store(id, jsonPath(id), text);
}

std::optional<std::string> BlobStore::readJson(std::string_view id) const {
    const std::string path = jsonPath(id);
    if (path.empty()) {
        return std::nullopt;
    }
    return fsutil::readWholeFile(path);
}

std::string BlobStore::writePreview(const cv::Mat& image, int quality) const {
    if (image.empty()) {
        return {};
    }
    std::vector<std::uint8_t> encoded;
    try {
        encoded = encodeWebp(image, quality);
    } catch (const cv::Exception&) { // the grey image's colour copy
        return {};
    }
    if (encoded.empty()) {
        return {};
    }
    const std::string_view bytes(reinterpret_cast<const char*>(encoded.data()), encoded.size());
    const std::string id = sha256Hex(bytes);
    return store(id, previewPath(id), bytes);
}

std::optional<cv::Mat> BlobStore::readPreview(std::string_view id) const {
    const std::string path = previewPath(id);
    if (path.empty()) {
        return std::nullopt;
    }
    const std::optional<std::string> bytes = fsutil::readWholeFile(path);
    if (!bytes || bytes->empty()) {
        return std::nullopt;
    }
    auto image = decodeWebp({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()}, true, path);
    if (!image || image->empty()) {
        return std::nullopt;
    }
    return *image;
}

} // namespace lumivant
