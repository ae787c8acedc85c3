#pragma once
// The registry of named colour transforms (print media): the ids an edit state's print medium can
// name, with their captions, LUT files and the switches choosing them implies. Three built-ins
// need no LUT file ("linear" first, "cineon:film-log", "kodak:endura-glossy:paper" last); the
// print profiles of the user's store lie between the second and the last.
//
// The catalogue rebuilds the list on the GUI thread while render threads copy it: every reader
// gets a copy taken under a shared lock, and `rebuild` swaps in a complete list at once.
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

namespace lumivant {

struct ProfileMetadata;

class mlut_registry {
public:
    struct entry {
        std::string id;
        std::string caption;
        std::string path; // LUT file relative to the user data folder; empty for the built-ins
        bool builtin = false;            // computed without a LUT file
        bool compensate_paper = false;   // → film section's compensate_paper
        bool normalize = false;          // → film profile reference's normalize
        bool target_white = false;       // the print tool offers "Target White"
        bool cineon_print_space = false; // → print section's cineon_print_space
        bool cached = false;             // parse cache kept in the print cache folder
        bool operator==(const entry&) const = default;
    };

    static constexpr const char* kLinearId = "linear";
    static constexpr const char* kCineonId = "cineon:film-log";
    static constexpr const char* kPaperId = "kodak:endura-glossy:paper";

    // The process's registry, built with the three built-ins on first use.
    static mlut_registry& instance();

    // A registry holding the built-ins (the process has one; tests make their own).
    mlut_registry();

    // Clears the list and puts back the three built-ins.
    void build();
    // The print-profile entry of the record, before the last entry (appended to an empty list).
    void addPrintProfile(const ProfileMetadata& record);
    // build() followed by addPrintProfile() for each record, seen by readers as one change.
    void rebuild(const std::vector<ProfileMetadata>& prints);

    // A copy of the list in order.
    std::vector<entry> entries() const;
    // The first entry with exactly this id.
    std::optional<entry> find(const std::string& id) const;

    static std::vector<entry> builtins();
    static entry printProfileEntry(const ProfileMetadata& record);

private:
    mutable std::shared_mutex mutex_;
    std::vector<entry> entries_;
};

} // namespace lumivant
