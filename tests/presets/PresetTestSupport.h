/*
 * Answers profile lookups from two in-memory maps that a test fills directly, so ids and captions
 * can be resolved without real profiles. An id or caption that is not in the map gives an empty
 * string, not an error. The file helpers open in binary mode, so what a test plants or compares is
 * the exact bytes.
 */
#pragma once
// Helpers of the preset tests: a catalogue of our own, console capture for log lines, file text.
#include "state/ProfileContext.h"
#include "support/ConsoleCapture.h"

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace lumivant::test {

class FakeCatalogue : public ProfileCatalogue {
public:
    std::map<std::string, std::string> films;  // id -> caption
    std::map<std::string, std::string> prints; // id -> caption

    std::string filmCaptionById(const std::string& id) const override { return lookup(films, id); }
    std::string printCaptionById(const std::string& id) const override { return lookup(prints, id); }
    std::string filmIdByCaption(const std::string& caption) const override { return reverse(films, caption); }
    std::string printIdByCaption(const std::string& caption) const override { return reverse(prints, caption); }
    std::shared_ptr<const ProfileContext> profileContext() const override { return context; }

    std::shared_ptr<const ProfileContext> context; // none unless a test sets one

private:
    static std::string lookup(const std::map<std::string, std::string>& m, const std::string& id) {
        const auto found = m.find(id);
        return found == m.end() ? std::string() : found->second;
    }
    // Walks the map in id order, so when two ids share a caption the smaller id is returned.
    static std::string reverse(const std::map<std::string, std::string>& m, const std::string& caption) {
        for (const auto& [id, text] : m)
            if (text == caption) return id;
        return {};
    }
};

// A file that cannot be opened reads as an empty string.
inline std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Replaces existing content; the temporary stream closes at the end of the statement, so the text
// can be read back as soon as this returns.
inline void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace lumivant::test
