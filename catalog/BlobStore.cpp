#include "catalog/BlobStore.h"

#include "catalog/CatalogIds.h"
#include "catalog/FsUtil.h"
#include "imaging/WebpCodec.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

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

// A temporary name of this write's own beside `path`: writers of one content may race.
std::string temporaryPathFor(const std::string& path) {
    static std::atomic<unsigned long> counter{0};
    return path + "." + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".tmp";
}

// Writes the bytes to a new file and syncs it; false (nothing left behind) when it cannot.
bool writeSynced(const std::string& path, std::string_view bytes) {
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (file < 0) {
        return false;
    }
    bool written = true;
    for (std::size_t done = 0; done < bytes.size() && written;) {
        const ssize_t count = ::write(file, bytes.data() + done, bytes.size() - done);
        if (count > 0) {
            done += static_cast<std::size_t>(count);
        } else if (count < 0 && errno != EINTR) {
            written = false;
        }
    }
    written = written && ::fsync(file) == 0;
    written = ::close(file) == 0 && written;
    if (!written) {
        ::unlink(path.c_str());
    }
    return written;
}

// Makes a rename in the folder durable; a failure costs only durability.
void syncFolder(const std::string& folder) {
    const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle >= 0) {
        ::fsync(handle);
        ::close(handle);
    }
}

// How long a temporary of a live process may stand before it counts as left behind: a write
// takes milliseconds, and a process id may have been taken again by another program since.
constexpr auto kTemporaryLifetime = std::chrono::minutes(10);

bool isShardName(std::string_view name) {
    const auto hexDigit = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    return name.size() == 2 && hexDigit(name[0]) && hexDigit(name[1]);
}

// The process id of a name of this store's temporaries ("<id>.<extension>.<pid>-<n>.tmp" with an
// id and an extension of this store); nothing for any other name.
std::optional<long> temporaryWriter(std::string_view name, std::string_view shard) {
    constexpr std::string_view kTmp = ".tmp";
    if (name.size() < 64 || !name.starts_with(shard) || !isCatalogId(name.substr(0, 64)) || !name.ends_with(kTmp)) {
        return std::nullopt;
    }
    std::string_view rest = name.substr(64, name.size() - 64 - kTmp.size());
    if (!rest.starts_with(".json.") && !rest.starts_with(".webp.")) {
        return std::nullopt;
    }
    rest.remove_prefix(6);
    const std::size_t dash = rest.find('-');
    const auto allDigits = [](std::string_view text) {
        return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (dash == std::string_view::npos || !allDigits(rest.substr(0, dash)) || !allDigits(rest.substr(dash + 1)) ||
        dash > 9) {
        return std::nullopt;
    }
    return std::stol(std::string(rest.substr(0, dash)));
}

bool processRuns(long pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }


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
    const std::string temporary = temporaryPathFor(path);
    if (!writeSynced(temporary, bytes)) {
        return {};
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    if (error) {
        fs::remove(temporary);
        return {};
    }
    syncFolder(root_ + "/" + id.substr(0, 2));
    return id;
}

std::size_t BlobStore::removeStaleTemporaries() const {
    std::size_t removed = 0;
    std::error_code error;
    for (const fs::directory_entry& shard : fs::directory_iterator(root_, error)) {
        const std::string shardName = shard.path().filename().string();
        if (!isShardName(shardName) || !shard.is_directory(error) || shard.is_symlink(error)) {
            continue;
        }
        for (const fs::directory_entry& file : fs::directory_iterator(shard.path(), error)) {
            const std::optional<long> writer = temporaryWriter(file.path().filename().string(), shardName);
            if (!writer || !file.is_regular_file(error) || file.is_symlink(error)) {
                continue;
            }
            const auto modified = file.last_write_time(error);
            const bool old = !error && fs::file_time_type::clock::now() - modified > kTemporaryLifetime;
            if ((!processRuns(*writer) || old) && fs::remove(file.path(), error)) {
                ++removed;
            }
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
