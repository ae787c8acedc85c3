/*
 * Loads a LUT profile either from its cache files or from its XMP packet, and writes the cache
 * after a packet was decoded. `open` hands the two ways, readMlutCache and parseMlutWithStamp, to
 * the shared openProfileFile, while `parse` goes straight to the packet. Both ways fill the same
 * object: path and cache folder first, since the cache file names are computed from them, then
 * attributes and LUTs. The source stamp stored with the cache ties it to one state of the profile
 * file. The getters read the attribute map on each call and supply the fallbacks.
 */
#include "profiles/MLutXmpFile.h"

#include "catalog/FsUtil.h"
#include "profiles/detail/XmpProfileFile.h"

#include <filesystem>
#include <stdexcept>

namespace lumivant {
namespace {

// Returns nullopt for whatever makes the cache unusable, so a caller sees a complete profile or
// none, not a partly filled one.
std::optional<MLutXmpFile> readMlutCache(const std::string& path, const ByteVector& key, const std::string& cacheDir) {
    MLutXmpFile file;
    file.path = path;
    file.cache_dir = cacheDir;
    auto cache = detail::readCacheMeta(file.metaPath(), true);
    // The count comes from a file, so it is checked before it drives the loop below: 1 to 3 pass,
    // 0 and 4 do not.
    if (!cache || cache->lutCount == 0 || cache->lutCount > MLutXmpFile::kMaxPayloads) {
        return std::nullopt;
    }
    // A source file whose stamp can't be taken, or differs from the stored one, makes the cache
    // out of date even if all its files are readable.
    const auto stamp = detail::sourceStamp(path);
    if (!stamp || !(*stamp == cache->stamp)) {
        return std::nullopt;
    }
    const PayloadCodec codec(key);
    for (std::size_t i = 0; i < cache->lutCount; ++i) {
        // One missing or empty LUT file rejects the whole cache, because the position in `luts`
        // has a meaning and a gap would shift the later ones.
        const auto bytes = fsutil::readWholeFile(file.clutPath(static_cast<int>(i)));
        if (!bytes || bytes->empty()) {
            return std::nullopt;
        }
        // The cache files hold masked bytes, so they need the key that writeCache was given.
        file.luts.push_back(codec.decode(ByteVector(bytes->begin(), bytes->end())));
    }
    file.meta = std::move(cache->meta);
    return file;
}

// Failures are expected as exceptions here; parseMlutWithStamp catches them and keeps the parsed
// profile.
void writeCache(const MLutXmpFile& file, const ByteVector& key, const detail::SourceStamp& stamp) {
    const PayloadCodec codec(key);
    for (std::size_t i = 0; i < file.luts.size(); ++i) {
        const ByteVector encoded = codec.encode(file.luts[i]);
        detail::writeFileAtomically(file.clutPath(static_cast<int>(i)),
                                    {reinterpret_cast<const char*>(encoded.data()), encoded.size()});
    }
    // The metadata last: it is what makes the LUT files count as a cache.
    detail::writeFileAtomically(file.metaPath(), detail::cacheMetaText(file.meta, file.luts.size(), stamp));
}

// The stamp is passed in rather than taken here, and it is what readMlutCache later compares.
// Without a stamp no cache is written, as nothing could show later whether it is current.
std::expected<MLutXmpFile, Error> parseMlutWithStamp(const std::string& packet, const ByteVector& key,
                                                 const std::string& path, const std::string& cacheDir,
                                                 const std::optional<detail::SourceStamp>& stamp) {
    std::vector<std::string> payloadKeys;
    // Payload keys count from 1, while `luts` and the cache file names count from 0: with all
    // three present in key order, clutList[1] becomes luts[0] and is cached as ".clut0".
    for (int number = 1; number <= MLutXmpFile::kMaxPayloads; ++number) {
        payloadKeys.push_back(MLutXmpFile::payloadKey(number));
    }
    auto data = detail::decodePacket(packet, key, payloadKeys);
    if (!data) {
        return std::unexpected(
            Error(error_code::parse_failed, format_error_message("mlut xmp file %s could not be parsed", path.c_str())));
    }
    MLutXmpFile file;
    file.path = path;
    file.cache_dir = cacheDir;
    file.meta = std::move(data->meta);
    for (auto& payload : data->payloads) {
        file.luts.push_back(std::move(payload.second));
    }
    // The error_code overload makes an unreadable folder count as "not a directory" instead of
    // throwing. The folder is not created here.
    std::error_code ec;
    if (!cacheDir.empty() && stamp && std::filesystem::is_directory(cacheDir, ec)) {
        // Caught here and not left to `parse`, whose own handler would turn a failed cache write
        // into a failed parse.
        try {
            writeCache(file, key, *stamp);
        } catch (const std::exception& e) {
            file.cache_error = Error(error_code::parse_failed,
                                     format_error_message("mlut xmp file %s could not be writen to cache: %s",
                                                          path.c_str(), e.what()));
        }
    }
    return file;
}

} // namespace

// For 2 the result is "Xmp.Lumivant.mlutClutList.undo[1]/rdf:clutList[2]".
std::string MLutXmpFile::payloadKey(int number) {
    return std::string(kPayloadPrefix) + "clutList[" + std::to_string(number) + "]";
}

std::expected<MLutXmpFile, Error> MLutXmpFile::open(const std::string& path, const ByteVector& key,
                                                    const std::string& cache_dir, bool ignore_cache) {
    return detail::openProfileFile<MLutXmpFile>(path, key, cache_dir, ignore_cache,
                                              "mlut xmp file %s could not be opened or found", readMlutCache, parseMlutWithStamp);
}

std::expected<MLutXmpFile, Error> MLutXmpFile::parse(const std::string& packet, const ByteVector& key,
                                                     const std::string& path, const std::string& cache_dir) {
    // Exceptions leave as a not_found error with their own text; a packet that decodePacket
    // rejects without throwing comes back as parse_failed instead.
    try {
        return parseMlutWithStamp(packet, key, path, cache_dir, detail::sourceStamp(path));
    } catch (const std::exception& e) {
        return std::unexpected(Error(error_code::not_found, e.what()));
    }
}

// Depends on `cache_dir` and `path`, so both must be set before this or clutPath is called.
std::string MLutXmpFile::metaPath() const {
    return detail::cacheBaseName(cache_dir, "mlut_", path) + ".meta";
}

std::string MLutXmpFile::clutPath(int index) const {
    return detail::cacheBaseName(cache_dir, "mlut_", path) + ".clut" + std::to_string(index);
}

// An "nsid" that is present is returned without a test for empty text; the caption, in contrast,
// must be non-empty to be used.
std::string MLutXmpFile::getId() const {
    if (xmpHas(meta, attributeKey("nsid"))) {
        return xmpText(meta, attributeKey("nsid"));
    }
    if (auto caption = getCaption(); !caption.empty()) {
        return caption;
    }
    return detail::fileStem(path);
}

std::string MLutXmpFile::getCaption() const {
    return xmpText(meta, attributeKey("nscaption"));
}

int MLutXmpFile::getExpandBlendingMode() const {
    return static_cast<int>(xmpLong(meta, attributeKey("nsexpandBlendingMode"), 0));
}

float MLutXmpFile::getExpandImpact() const {
    return xmpFloat(meta, attributeKey("nsexpandImpact"), 1.0f);
}

} // namespace lumivant
