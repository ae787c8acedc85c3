#pragma once
// Pieces shared by the film/print and camera profile file readers: packet decoding, the cache
// file names, the ".meta" cache text and atomic file writes. Internal to the profiles library.
#include "catalog/FsUtil.h"
#include "gpu/Error.h"
#include "profiles/PayloadCodec.h"
#include "profiles/XmpMeta.h"

#include <cstdint>
#include <exception>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumivant::detail {

// Size and modification time of a profile file as a cache records them: a cache made from a
// file with another stamp is stale (the updater replaces files in place).
struct SourceStamp {
    std::uint64_t size = 0;
    std::int64_t mtime = 0; // file clock ticks
    bool operator==(const SourceStamp&) const = default;
};
std::optional<SourceStamp> sourceStamp(const std::string& path);

// cache_dir, "/" unless it already ends with one, `word` ("mlut_" or "clut_") and the FNV-1a
// hash of the path in decimal.
std::string cacheBaseName(const std::string& cacheDir, std::string_view word, const std::string& path);

// Writes the whole file through writeWholeFile (app/WholeFileWrite.h), so a reader never sees a
// half-written file. Throws std::runtime_error naming the file on failure.
void writeFileAtomically(const std::string& path, std::string_view bytes);
// Copies `source` to `target` the same way; returns the size written. Throws std::runtime_error
// naming the target on failure.
std::uint64_t copyFileAtomically(const std::string& source, const std::string& target);

// The data of an XMP packet in the toolkit's order: attributes into `meta`, and the payloads
// (data whose key equals one of `payloadKeys`) base64-decoded and run through the codec. With
// an empty key nothing is a payload. Nothing when the toolkit refuses the packet.
struct PacketData {
    XmpMetaMap meta;
    std::vector<std::pair<std::size_t, ByteVector>> payloads; // index into payloadKeys, bytes
};
std::optional<PacketData> decodePacket(const std::string& packet, const ByteVector& key,
                                       const std::vector<std::string>& payloadKeys);

// The ".meta" cache text: compact JSON, keys sorted. `lutCount` is left out for camera files.
std::string cacheMetaText(const XmpMetaMap& meta, std::optional<std::size_t> lutCount, const SourceStamp& stamp);

struct CacheMeta {
    XmpMetaMap meta; // every value an XMP text value
    std::size_t lutCount = 0;
    SourceStamp stamp;
};
// Reads a ".meta" cache file; nothing when it is missing, unreadable, not JSON or lacks a member
// (`lut_count` only when `withLutCount`).
std::optional<CacheMeta> readCacheMeta(const std::string& metaPath, bool withLutCount);

// The file name without folder (either separator) and without extension.
std::string fileStem(const std::string& path);

// Opens a profile file of type File: its cache when usable, otherwise the file parsed (which
// writes the cache again). `notFoundFormat` is the file kind's message with one "%s" for the path.
// `readCache(path, key, cacheDir)` gives an optional File; `parseWithStamp(packet, key, path,
// cacheDir, stamp)` gives an expected File.
template <class File, class ReadCache, class ParseWithStamp>
std::expected<File, Error> openProfileFile(const std::string& path, const ByteVector& key, const std::string& cacheDir,
                                           bool ignoreCache, const char* notFoundFormat, ReadCache readCache,
                                           ParseWithStamp parseWithStamp) {
    try {
        if (!ignoreCache && !cacheDir.empty() && check_file_access(cacheDir, access_mode::read_write).ok()) {
            if (auto cached = readCache(path, key, cacheDir)) {
                return std::move(*cached);
            }
        }
        // The stamp is taken before the read: a file replaced meanwhile makes the cache stale.
        const auto stamp = sourceStamp(path);
        const auto packet = fsutil::readWholeFile(path);
        if (!packet) {
            return std::unexpected(Error(error_code::not_found, format_error_message(notFoundFormat, path.c_str())));
        }
        return parseWithStamp(*packet, key, path, cacheDir, stamp);
    } catch (const std::exception& e) {
        return std::unexpected(Error(error_code::not_found, e.what()));
    }
}

} // namespace lumivant::detail
