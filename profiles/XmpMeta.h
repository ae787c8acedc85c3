#pragma once
// The attributes of a profile file: every datum of its XMP packet except the LUT payloads,
// keyed by the flattened Exiv2 key. Values are immutable once read, so copies of a profile
// file share them.
#include <map>
#include <memory>
#include <string>

namespace Exiv2 {
class Value;
}

namespace lumivant {

using XmpValuePtr = std::shared_ptr<const Exiv2::Value>;
using XmpMetaMap = std::map<std::string, XmpValuePtr>;

// The value's text form, or "" when the key is absent.
std::string xmpText(const XmpMetaMap& meta, const std::string& key);
bool xmpHas(const XmpMetaMap& meta, const std::string& key);
// The value's integer / float reading; `fallback` when the key is absent.
long xmpLong(const XmpMetaMap& meta, const std::string& key, long fallback);
float xmpFloat(const XmpMetaMap& meta, const std::string& key, float fallback);
// An XMP text value, as the profile files' cache files give their attributes back.
XmpValuePtr xmpTextValue(const std::string& text);

} // namespace lumivant
