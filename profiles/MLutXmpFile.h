#pragma once
// A film or print profile file: an XMP packet with the profile's attributes and up to three LUT
// payloads (under-, normal- and over-exposed response, in that order), each an encoded square
// LUT image, masked by the payload codec and base64-encoded. A parsed copy is kept in cache
// files named after the FNV-1a hash of the profile path:
//   <cache_dir>/mlut_<hash>.meta   compact JSON: attributes, LUT count, source size and mtime
//   <cache_dir>/mlut_<hash>.clut<i> LUT i after the codec's encode step
// and read instead of the packet while the profile file keeps its size and modification time.
#include "gpu/Error.h"
#include "profiles/PayloadCodec.h"
#include "profiles/XmpMeta.h"

#include <expected>
#include <string>
#include <vector>

namespace lumivant {

class MLutXmpFile {
public:
    static constexpr const char* kAttributePrefix = "Xmp.Lumivant.mlutAttributes.undo[1]/rdf:";
    static constexpr const char* kPayloadPrefix = "Xmp.Lumivant.mlutClutList.undo[1]/rdf:";
    static constexpr int kMaxPayloads = 3;

    // The key of payload `number` (1 to 3): kPayloadPrefix + "clutList[number]".
    static std::string payloadKey(int number);
    static std::string attributeKey(const std::string& name) { return kAttributePrefix + name; }

    // Reads the profile file at `path`, from the cache files in `cache_dir` when they are
    // current (and `ignore_cache` is clear), else by parsing the packet and writing the cache.
    // 602 "mlut xmp file %s could not be opened or found", 604 "... could not be parsed".
    static std::expected<MLutXmpFile, Error> open(const std::string& path, const ByteVector& key,
                                                  const std::string& cache_dir, bool ignore_cache);
    // Decodes a packet read from `path`; writes the cache when `cache_dir` names an existing
    // folder. A cache that cannot be written leaves `cache_error` set (604 "... could not be
    // writen to cache: %s") and the parsed file is still returned.
    static std::expected<MLutXmpFile, Error> parse(const std::string& packet, const ByteVector& key,
                                                   const std::string& path, const std::string& cache_dir);

    std::string metaPath() const;
    std::string clutPath(int index) const;

    // "nsid", else the caption when not empty, else the file name without extension.
    std::string getId() const;
    std::string getCaption() const;
    int getExpandBlendingMode() const; // "nsexpandBlendingMode", else 0
    float getExpandImpact() const;     // "nsexpandImpact", else 1.0

    std::string path;
    std::string cache_dir;
    XmpMetaMap meta;
    std::vector<ByteVector> luts;
    Error cache_error; // set when the cache files could not be written; the file itself is fine
};

} // namespace lumivant
