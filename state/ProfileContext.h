#pragma once
// What the edit state needs of the profile catalogue, as interfaces the profiles library
// implements (the state library does not link it):
//   ProfileContext   — the current user's folders, film profile store and the registry of named
//                      colour transforms, handed to the profile setters;
//   ProfileCatalogue — the application's film-profile catalogue (captions and ids, the user's
//                      context), installed once at start-up and read by the product defaults
//                      and the preset files.
#include "gpu/Error.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace lumivant {

struct State;

inline constexpr const char* defaultFilmProfileId = "adox-color-implosion-100";
inline constexpr const char* defaultPrintProfileId = "kodak:endura-glossy:paper";

// A film profile record of the user's film store: its id and its file path relative to the user
// data folder (with its own leading "/").
struct FilmProfileRecord {
    std::string id;
    std::string local_path;
};

// One entry of the registry of named colour transforms (print media).
struct PrintTransformEntry {
    std::string id;
    std::string caption;
    std::string lut_path; // relative to the user data folder; empty for the built-in transforms
    bool builtin = false; // built-in transform without a LUT file
    bool compensate_paper = false;
    bool normalize = false;
    bool cineon_print_space = false;
    bool cached = false; // its parse is cached in the user's print cache folder
};

class ProfileContext {
public:
    virtual ~ProfileContext() = default;

    virtual std::string userDataFolder() const = 0;
    virtual std::string filmLutCacheFolder() const = 0;
    virtual std::string printLutCacheFolder() const = 0;
    // The film store's record with this id: 602 "Film profile has not been found..." when the
    // store has none, 400 with the database's message when the store fails.
    virtual std::expected<FilmProfileRecord, Error> filmProfile(const std::string& id) const = 0;
    // A copy of the registry's entries in order; the first is the built-in "linear".
    virtual std::vector<PrintTransformEntry> printTransforms() const = 0;
};

class ProfileCatalogue {
public:
    virtual ~ProfileCatalogue() = default;

    // Caption of the first film / print profile with the id; empty when there is none.
    virtual std::string filmCaptionById(const std::string& id) const = 0;
    virtual std::string printCaptionById(const std::string& id) const = 0;
    // Id of the first film / print profile with exactly this caption; empty when there is none.
    virtual std::string filmIdByCaption(const std::string& caption) const = 0;
    virtual std::string printIdByCaption(const std::string& caption) const = 0;
    // The current user's profile context; null while there is none.
    virtual std::shared_ptr<const ProfileContext> profileContext() const = 0;
};

// The application's catalogue; installed by the profiles library, read from any thread. Without
// one, captions are empty and ids stay unresolved (ids are kept, paths stay empty).
void installProfileCatalogue(std::shared_ptr<const ProfileCatalogue> catalogue);
std::shared_ptr<const ProfileCatalogue> installedProfileCatalogue();

// Resolves the state's own film and print profile ids with the installed catalogue's context
// (State::setFilmProfile, State::setPrintProfile); their errors are discarded.
void applyProfiles(State& state);

// Fills an empty film / print profile id of a state read from a preset from the captions the
// preset names, when a profile with exactly that caption is installed. Set ids are kept.
void resolvePresetProfiles(State& state, const std::string& filmCaption, const std::string& printCaption);

} // namespace lumivant
