#include "catalog/BlobStore.h"

#include "catalog/CatalogIds.h"
#include "imaging/ImageCodecs.h"

#include <opencv2/imgcodecs.hpp>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace lumivant {

namespace {

namespace fs = std::filesystem;

// A blob counts as in place when a non-empty file has its name. An empty one is what a power
// loss can leave of a file renamed before its bytes reached the disk: it is written again.
bool blobInPlace(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error && error != std::errc::no_such_file_or_directory) {
        throw fs::filesystem_error("blob exists", path, error);
    }
    if (!fs::exists(status)) {
        return false;
    }
    const std::uintmax_t size = fs::file_size(path, error);
    return !error && size > 0;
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

std::optional<std::string> readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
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
    if (blobInPlace(path)) {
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

std::string BlobStore::writeJson(const std::string& text) const {
    const std::string id = sha256Hex(text);
    return store(id, jsonPath(id), text);
}

std::optional<std::string> BlobStore::readJson(std::string_view id) const {
    const std::string path = jsonPath(id);
    if (path.empty()) {
        return std::nullopt;
    }
    return readWholeFile(path);
}

std::string BlobStore::writePreview(const cv::Mat& image, int quality) const {
    if (image.empty()) {
        return {};
    }
    std::vector<unsigned char> encoded;
    try {
        if (!codecs::imencode(".webp", image, encoded, {cv::IMWRITE_WEBP_QUALITY, quality})) {
            return {};
        }
    } catch (const cv::Exception&) {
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
    const std::optional<std::string> bytes = readWholeFile(path);
    if (!bytes || bytes->empty()) {
        return std::nullopt;
    }
    cv::Mat image;
    try {
        image = codecs::imdecode(cv::Mat(1, static_cast<int>(bytes->size()), CV_8U, const_cast<char*>(bytes->data())),
                             cv::IMREAD_UNCHANGED);
    } catch (const cv::Exception&) {
        return std::nullopt;
    }
    if (image.empty()) {
        return std::nullopt;
    }
    return image;
}

} // namespace lumivant
