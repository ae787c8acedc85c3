#pragma once
// The process-wide registry of ICC profiles that colour management works with:
//  - built-in: the five RGB spaces of the bundle's icc folder; the first, "sRGB IEC61966-2.1",
//    is the working space and the fallback for every missing profile;
//  - temporary: profiles embedded in images opened during the run, under their description;
//  - display: the profiles of the attached monitors, read once at start.
// Handles are owned by the registry and stay valid until the process ends; callers never
// close them. Every member may be called from any thread.
//
//   auto& icc = IccManager::instance();
//   std::string name = icc.profileFromBytes(embedded, true);   // "" when the bytes hold none
//   IccProfileHandle source = icc.findProfile(name.empty() ? IccManager::defaultProfileName() : name);
//   iccTransformParallel(image, source, working, icc.defaultProfile());
#include "imaging/IccProfileHandle.h"
#include "imaging/platform/DisplayProfiles.h"

#include <array>
#include <cstdint>
#include <deque>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace lumivant {

struct IccProfileEntry {
    std::string name;                // built-in: table name; temporary: description; display: display name
    std::string path;                // built-in: the file read; empty otherwise
    std::vector<std::uint8_t> bytes; // the ICC data the handle was opened from
    IccProfileHandle handle = nullptr;
};

struct BuiltinIccProfileRow {
    std::string_view name;
    std::string_view fileName;
};

// The colour space of a profile as its ICC signature reads, blanks dropped: "RGB", "GRAY",
// "CMYK", "Lab", …
std::string iccColourSpaceName(IccProfileHandle profile);

class IccManager {
public:
    // The one registry, over paths::iccDir() and the platform's display profiles; created on
    // first use from any thread.
    static IccManager& instance();

    // A registry of its own over `iccDir` and the given display profiles (tests, tools).
    IccManager(std::string iccDir, const QList<platform::DisplayProfileRecord>& displays);
    ~IccManager();
    IccManager(const IccManager&) = delete;
    IccManager& operator=(const IccManager&) = delete;

    // (name, file name) of the built-in profiles, in order; the first row is the working space.
    static const std::array<BuiltinIccProfileRow, 5>& builtinProfileTable();
    // "sRGB IEC61966-2.1", the first row of the table.
    static std::string defaultProfileName();

    // The working space; never null (an in-memory sRGB stands in when its file is missing).
    IccProfileHandle defaultProfile() const;

    // Exact name among the built-in, then the temporary profiles; null when neither has it.
    IccProfileHandle findProfile(std::string_view name) const;
    IccProfileHandle findBuiltinProfile(std::string_view name) const;
    IccProfileHandle findTemporaryProfile(std::string_view name) const;

    // Temporary names in registration order, then the built-in names in table order.
    std::vector<std::string> profileNames() const;

    // The profile of the monitor that shows the main window, else of the primary screen,
    // else the working space.
    IccProfileHandle displayProfile() const;
    // Same choice for explicit screen names (an empty window screen name means unknown).
    IccProfileHandle displayProfileFor(std::string_view windowScreenName, std::string_view primaryScreenName) const;
    // The display whose name equals the screen name, else the first whose name contains it,
    // else the first display; null only when there are no display profiles.
    IccProfileHandle findDisplayProfile(std::string_view screenName) const;

    // Description of the profile (an image's embedded one, imaging/ImageInfo.h), registered as a
    // temporary profile when `registerProfile` is set and no profile of that name is known; ""
    // when the bytes hold no usable profile. Only RGB profiles count: any other kind (grey, CMYK,
    // Lab) is logged and gives "" (see takeSourceProfile for what a loader does with those).
    std::string profileFromBytes(const std::vector<std::uint8_t>& bytes, bool registerProfile);

    // Read-only views of the lists (copies share the registry's handles).
    std::vector<IccProfileEntry> builtinProfiles() const { return builtin; }
    std::vector<IccProfileEntry> temporaryProfiles() const;
    std::vector<IccProfileEntry> displayProfiles() const { return display; }

private:
    void loadBuiltinProfiles(const std::string& iccDir);
    void ensureWorkingSpace();
    void loadDisplayProfiles(const QList<platform::DisplayProfileRecord>& records);

    // Filled by the constructor, read-only afterwards.
    std::vector<IccProfileEntry> builtin;
    std::vector<IccProfileEntry> display;

    // Appended to by loader threads while others look up names: a deque so entries never
    // move, under a reader-writer lock.
    mutable std::shared_mutex temporaryMutex;
    std::deque<IccProfileEntry> temporary;
};

} // namespace lumivant
