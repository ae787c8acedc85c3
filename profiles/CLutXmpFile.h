#pragma once
// A camera profile file: the packet layout of a film profile file with its own attribute prefix
// and exactly one LUT payload. Cache files: <cache_dir>/clut_<hash>.meta (attributes, source
// size and mtime) and <cache_dir>/clut_<hash>.clut (the LUT after the codec's encode step).
#include "gpu/Error.h"
#include "profiles/PayloadCodec.h"
#include "profiles/XmpMeta.h"

#include <expected>
#include <string>

namespace lumivant {

class CLutXmpFile {
public:
    static constexpr const char* kAttributePrefix = "Xmp.Lumivant.clutAttributes.undo[1]/rdf:";
    // The payload key: the film payload prefix followed by "clutList[1]".
    static std::string payloadKey();
    static std::string attributeKey(const std::string& name) { return kAttributePrefix + name; }

    // As MLutXmpFile::open, with the "clut xmp file ..." messages; the cache is used when its
    // metadata file is readable and holds a non-empty LUT.
    static std::expected<CLutXmpFile, Error> open(const std::string& path, const ByteVector& key,
                                                  const std::string& cache_dir, bool ignore_cache);
    static std::expected<CLutXmpFile, Error> parse(const std::string& packet, const ByteVector& key,
                                                   const std::string& path, const std::string& cache_dir);

    std::string metaPath() const;
    std::string clutPath() const;

    std::string path;
    std::string cache_dir;
    XmpMetaMap meta;
    ByteVector lut; // empty when no payload was decoded
    Error cache_error;
};

} // namespace lumivant
