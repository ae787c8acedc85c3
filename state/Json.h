#pragma once
// Everything a unit needs to read or write edit-state JSON through cereal: the JSON archive
// (included first, so that a value of the wrong JSON type throws cereal::RapidJSONException instead
// of aborting), the container support the sections use, and the table of class versions.
// Heavy: include it only in .cpp files that read or write documents.
#if defined(RAPIDJSON_ASSERT) && !defined(CEREAL_ARCHIVES_JSON_HPP_)
#error "Include state/Json.h (cereal's JSON archive) before any RapidJSON header."
#endif
#include <cereal/archives/json.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>

#include "app/JsonGuard.h"
#include "state/ClassVersions.h"

#include <sstream>
#include <stdexcept>
#include <string>

namespace lumivant::states {

// A document holding one object under `key`, written with the archive's default options
// (four-blank indentation, numbers without rounding).
template <class T> std::string toJsonDocument(const char* key, const T& value) {
    std::ostringstream out;
    {
        cereal::JSONOutputArchive archive(out);
        archive(cereal::make_nvp(key, value));
    } // the archive completes the document when it is destroyed
    return out.str();
}

// Reads the object under `key` of a document into `into`. Throws cereal::Exception (a
// std::runtime_error) on a missing key or a wrong-typed value, std::runtime_error on text the JSON
// guard refuses; `into` is then partly filled.
template <class T> void fromJsonDocument(const std::string& text, const char* key, T& into) {
    // Documents come from outside: deeply nested text would overflow the parser's stack.
    const std::string_view body = json_guard::withoutByteOrderMark(text);
    if (auto refused = json_guard::check(body)) throw std::runtime_error(*refused);
    std::istringstream in{std::string(body)};
    cereal::JSONInputArchive archive(in);
    archive(cereal::make_nvp(key, into));
}

} // namespace lumivant::states
