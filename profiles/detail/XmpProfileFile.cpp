/*
 * Reads an XMP packet into attributes and decoded payloads, and turns the attributes into JSON
 * cache text and back. decodePacket sorts each datum into one of the two groups; cacheMetaText and
 * readCacheMeta carry the attributes together with the source's size and time, which a caller can
 * compare with a new sourceStamp. Unreadable stamps, packets and cache texts give an empty
 * optional, while a failed file write throws. The xmp accessors at the end work on maps from
 * either route, because values are held through Exiv2's base class.
 */
#include "profiles/detail/XmpProfileFile.h"

#include "app/WholeFileWrite.h"
#include "catalog/FsUtil.h"
#include "gpu/Hash.h"
#include "profiles/Base64.h"
#include "profiles/XmpToolkit.h"

#include <exiv2/exiv2.hpp>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace lumivant::detail {

std::optional<SourceStamp> sourceStamp(const std::string& path) {
    std::error_code ec;
    // The error_code forms keep a missing file from throwing; it gives an empty stamp instead.
    const auto size = fs::file_size(path, ec);
    if (ec) {
        return std::nullopt;
    }
    const auto time = fs::last_write_time(path, ec);
    if (ec) {
        return std::nullopt;
    }
    // The time is a count of the file clock's own ticks, fit for comparing with another stamp made
    // this way but not for reading as a calendar date.
    return SourceStamp{size, static_cast<std::int64_t>(time.time_since_epoch().count())};
}

// The directory /c and the word film_ give /c/film_ followed by the hash in decimal. The path is
// hashed as text, so two spellings of one file can get different names.
std::string cacheBaseName(const std::string& cacheDir, std::string_view word, const std::string& path) {
    std::string base = cacheDir;
    if (base.empty() || base.back() != '/') {
        base += '/';
    }
    base += word;
    base += std::to_string(fnv1a_hash(path));
    return base;
}

void writeFileAtomically(const std::string& path, std::string_view bytes) {
    if (const FileWriteResult written = writeWholeFile(path, bytes); !written) {
        throw std::runtime_error("cannot write " + path + ": " + written.reason);
    }
}

std::uint64_t copyFileAtomically(const std::string& source, const std::string& target) {
    // The source is read whole into memory before the target is touched, so an unreadable source
    // leaves the target as it was.
    const std::optional<std::string> bytes = fsutil::readWholeFile(source);
    if (!bytes) {
        throw std::runtime_error("cannot write " + target + ": " + source + " cannot be read");
    }
    writeFileAtomically(target, *bytes);
    return bytes->size();
}

std::optional<PacketData> decodePacket(const std::string& packet, const ByteVector& key,
                                       const std::vector<std::string>& payloadKeys) {
    xmp::ensureToolkitInitialised();
    Exiv2::XmpData data;
    if (Exiv2::XmpParser::decode(data, packet) != 0) {
        return std::nullopt;
    }
    const PayloadCodec codec(key);
    PacketData result;
    for (const auto& datum : data) {
        const std::string datumKey = datum.key();
        // Without a key nothing is decoded, and payload data are kept as ordinary attributes under
        // their own keys.
        if (!key.empty()) {
            std::size_t index = 0;
            while (index < payloadKeys.size() && payloadKeys[index] != datumKey) {
                ++index;
            }
            if (index < payloadKeys.size()) {
                // The index is the position in payloadKeys, since results come in packet order:
                // for the keys A, B and a packet holding B then A, the indices are 1 and 0.
                result.payloads.emplace_back(index, codec.decode(base64_decode(datum.value().toString())));
                continue;
            }
        }
        // Exiv2 hands out clones as auto pointers; the map keeps them shared and immutable.
        result.meta[datumKey] = XmpValuePtr(datum.value().clone().release());
    }
    return result;
}

std::string cacheMetaText(const XmpMetaMap& meta, std::optional<std::size_t> lutCount, const SourceStamp& stamp) {
    nlohmann::json entries = nlohmann::json::array();
    for (const auto& [key, value] : meta) {
        // Each value is flattened to text, so an integer 5 comes back from readCacheMeta as the
        // text 5.
        entries.push_back({{"key", key}, {"type_id", static_cast<int>(value->typeId())}, {"value", value->toString()}});
    }
    nlohmann::json object = {{"meta", std::move(entries)},
                             {"source_mtime", stamp.mtime},
                             {"source_size", stamp.size}};
    // The field is left out when there is no count, and reading such a text with withLutCount set
    // gives an empty result.
    if (lutCount) {
        object["lut_count"] = *lutCount;
    }
    return object.dump();
}

std::optional<CacheMeta> readCacheMeta(const std::string& metaPath, bool withLutCount) {
    const auto text = fsutil::readWholeFile(metaPath);
    if (!text) {
        return std::nullopt;
    }
    // parse throws on bad text, at on a missing field and get on a wrong type. The catch turns
    // them all into the same empty result as an unreadable file, so a half-filled cache is never
    // returned.
    try {
        const auto object = nlohmann::json::parse(*text);
        CacheMeta cache;
        if (withLutCount) {
            cache.lutCount = object.at("lut_count").get<std::size_t>();
        }
        cache.stamp.size = object.at("source_size").get<std::uint64_t>();
        cache.stamp.mtime = object.at("source_mtime").get<std::int64_t>();
        for (const auto& entry : object.at("meta")) {
            // Later duplicates replace earlier ones; the type id is informational only.
            cache.meta[entry.at("key").get<std::string>()] = xmpTextValue(entry.at("value").get<std::string>());
        }
        return cache;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Cuts after the last slash of either kind, then at the last dot: a/b.tar.gz gives b.tar, and a
// name whose only dot comes first gives an empty stem.
std::string fileStem(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

} // namespace lumivant::detail

namespace lumivant {

bool xmpHas(const XmpMetaMap& meta, const std::string& key) {
    return meta.find(key) != meta.end();
}

std::string xmpText(const XmpMetaMap& meta, const std::string& key) {
    const auto it = meta.find(key);
    return it == meta.end() ? std::string{} : it->second->toString();
}

long xmpLong(const XmpMetaMap& meta, const std::string& key, long fallback) {
    const auto it = meta.find(key);
    // The fallback stands in only for an absent key; a value that is present but not a number is
    // left to Exiv2's own conversion.
    return it == meta.end() ? fallback : it->second->toLong();
}

float xmpFloat(const XmpMetaMap& meta, const std::string& key, float fallback) {
    const auto it = meta.find(key);
    return it == meta.end() ? fallback : it->second->toFloat();
}

XmpValuePtr xmpTextValue(const std::string& text) {
    return std::make_shared<const Exiv2::XmpTextValue>(text);
}

} // namespace lumivant
