/*
 * Loads a camera profile either from a pair of cache files or from the profile's packet.
 * CLutXmpFile::open gives both routes, readClutCache and parseClutWithStamp, to
 * detail::openProfileFile, while CLutXmpFile::parse takes the packet route directly. A stamp of
 * the source file ties the cache to the profile: the parser stores it with the metadata, and the
 * reader accepts the pair only while it still matches.
 */
#include "profiles/CLutXmpFile.h"

#include "catalog/FsUtil.h"
#include "profiles/MLutXmpFile.h"
#include "profiles/detail/XmpProfileFile.h"

#include <filesystem>
#include <stdexcept>

namespace lumivant {
namespace {

// Returns nullopt whenever a piece is absent or out of date, which tells the caller that the cache
// gives no result.
std::optional<CLutXmpFile> readClutCache(const std::string& path, const ByteVector& key, const std::string& cacheDir) {
    CLutXmpFile file;
    file.path = path;
    file.cache_dir = cacheDir;
    if (!check_file_access(file.metaPath(), access_mode::read).ok()) {
        return std::nullopt;
    }
    auto cache = detail::readCacheMeta(file.metaPath(), false);
    if (!cache) {
        return std::nullopt;
    }
    // A source that cannot be stamped also rules the cache out, as nothing then shows that the
    // cached data is current.
    const auto stamp = detail::sourceStamp(path);
    if (!stamp || !(*stamp == cache->stamp)) {
        return std::nullopt;
    }
    const auto bytes = fsutil::readWholeFile(file.clutPath());
    // An empty LUT file counts as a miss, not as a profile without a LUT.
    if (!bytes || bytes->empty()) {
        return std::nullopt;
    }
    file.lut = PayloadCodec(key).decode(ByteVector(bytes->begin(), bytes->end()));
    file.meta = std::move(cache->meta);
    return file;
}

std::expected<CLutXmpFile, Error> parseClutWithStamp(const std::string& packet, const ByteVector& key,
                                                 const std::string& path, const std::string& cacheDir,
                                                 const std::optional<detail::SourceStamp>& stamp) {
    auto data = detail::decodePacket(packet, key, {CLutXmpFile::payloadKey()});
    if (!data) {
        return std::unexpected(
            Error(error_code::parse_failed, format_error_message("clut xmp file %s could not be parsed", path.c_str())));
    }
    CLutXmpFile file;
    file.path = path;
    file.cache_dir = cacheDir;
    file.meta = std::move(data->meta);
    for (auto& payload : data->payloads) {
        file.lut = std::move(payload.second); // a repeated payload replaces the earlier one
    }
    std::error_code ec;
    // Without a stamp a cache entry could never be matched later, so none is written. The
    // error_code overload makes a directory that cannot be examined give false instead of
    // throwing.
    if (!cacheDir.empty() && stamp && std::filesystem::is_directory(cacheDir, ec)) {
        try {
            const ByteVector encoded = PayloadCodec(key).encode(file.lut);
            // The LUT is written before the metadata that carries the stamp. If writing stops in
            // between, no metadata vouches for the new stamp, and the reader turns the entry down.
            detail::writeFileAtomically(file.clutPath(), {reinterpret_cast<const char*>(encoded.data()), encoded.size()});
            detail::writeFileAtomically(file.metaPath(), detail::cacheMetaText(file.meta, std::nullopt, *stamp));
        } catch (const std::exception& e) {
            // Failing to write the cache does not fail the parse: the profile is complete in
            // memory, and the error travels along in cache_error.
            file.cache_error = Error(error_code::parse_failed,
                                     format_error_message("clut xmp file %s could not be writen to cache: %s",
                                                          path.c_str(), e.what()));
        }
    }
    return file;
}

} // namespace

std::string CLutXmpFile::payloadKey() {
    return MLutXmpFile::payloadKey(1);
}

std::expected<CLutXmpFile, Error> CLutXmpFile::open(const std::string& path, const ByteVector& key,
                                                    const std::string& cache_dir, bool ignore_cache) {
    return detail::openProfileFile<CLutXmpFile>(path, key, cache_dir, ignore_cache,
                                              "clut xmp file %s could not be opened or found", readClutCache, parseClutWithStamp);
}

std::expected<CLutXmpFile, Error> CLutXmpFile::parse(const std::string& packet, const ByteVector& key,
                                                     const std::string& path, const std::string& cache_dir) {
    // Exceptions thrown while stamping or decoding become an Error here, so callers have only the
    // std::expected to look at.
    try {
        return parseClutWithStamp(packet, key, path, cache_dir, detail::sourceStamp(path));
    } catch (const std::exception& e) {
        return std::unexpected(Error(error_code::not_found, e.what()));
    }
}

std::string CLutXmpFile::metaPath() const {
    return detail::cacheBaseName(cache_dir, "clut_", path) + ".meta";
}

std::string CLutXmpFile::clutPath() const {
    return detail::cacheBaseName(cache_dir, "clut_", path) + ".clut";
}

} // namespace lumivant
