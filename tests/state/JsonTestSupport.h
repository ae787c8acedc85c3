#pragma once
// Helpers of the edit-state tests: write one object as a document, and derive older or damaged
// documents from a written one.
#include "state/Json.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <string>

namespace lumivant::test {

inline constexpr const char* docKey = "doc";

template <class T> std::string writeDoc(const T& value) {
    return states::toJsonDocument(docKey, value);
}

template <class T> void readDoc(const std::string& text, T& into) {
    states::fromJsonDocument(text, docKey, into);
}

// Applies `change` to the object under `key` of a written document (member order is kept).
inline std::string rewrite(const std::string& text,
                           const std::function<void(nlohmann::ordered_json&)>& change,
                           const char* key = docKey) {
    auto document = nlohmann::ordered_json::parse(text);
    change(document[key]);
    return document.dump(4);
}

inline std::size_t countOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The message of the exception `action` throws, or "" when it throws none.
inline std::string failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

} // namespace lumivant::test
