#pragma once
// Writes profile files: the XMP packet that MLutXmpFile and CLutXmpFile read. Attributes are
// fields of the first item of an "...Attributes.undo" sequence; the LUT payloads are items of
// the "clutList" sequence inside "mlutClutList.undo", each carrying an xml:lang qualifier so
// that the XMP toolkit reports them one datum per item.
#include "profiles/PayloadCodec.h"

#include <string>
#include <utility>
#include <vector>

namespace lumivant::tools {

struct ProfileFileContents {
    std::vector<std::pair<std::string, std::string>> attributes; // name (an XML name), text
    std::vector<ByteVector> luts;                                // LUT bytes, payload order
};

// A film or print profile file (up to three LUTs: under, normal, over).
std::string writeFilmProfilePacket(const ProfileFileContents& contents, const ByteVector& key);
// A camera profile file (one LUT).
std::string writeCameraProfilePacket(const ProfileFileContents& contents, const ByteVector& key);

} // namespace lumivant::tools
