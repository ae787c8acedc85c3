#include "ExportLook.h"

#include "ExportFailure.h"
#include "app/Paths.h"
#include "profiles/CoreAssetsManager.h"
#include "state/presets/PresetFile.h"

#include <filesystem>
#include <system_error>

namespace lumivant::export_timing {

namespace {

// How the user gets the built-in profile set: the profile updater shipped in the bundle, named by
// its real path (this program reaches the bundle through a link beside it, which a copied build
// folder may lack).
std::string profileSetHint() {
    const std::string folder = CoreAssetsManager::instance().userDataFolder();
    const std::string bundled = paths::profileUpdaterPath();
    std::error_code ec;
    const std::filesystem::path updater = std::filesystem::canonical(bundled, ec);
    if (ec) {
        return "install the built-in profile set with the profile updater (target lumivant_profile_updater), "
               "which is missing at " + bundled + ", with -c " + folder;
    }
    return "install the built-in profile set with the profile updater that ships with the application: " +
           updater.string() + " -c " + folder;
}

} // namespace

State exportLook(const std::string& presetPath) {
    State look;
    if (presetPath.empty()) {
        look = State::defaults();
        look.film.enabled = true;
    } else {
        PresetEntry preset;
        if (!preset_file::read(preset, presetPath)) {
            throw ExportFailure(kBadInput, presetPath + ": not a preset file that can be read");
        }
        look = preset.state;
        if (!look.film.include || !look.film.enabled) {
            throw ExportFailure(kBadInput, presetPath + ": the preset switches the film off; nothing to time");
        }
    }
    if (!look.film.profile.is_exist) {
        const std::string id = look.film.profile.id.empty() ? "(none)" : look.film.profile.id;
        throw ExportFailure(kNoFilmRender, "the film profile " + id + " is not installed; " + profileSetHint());
    }
    return look;
}

} // namespace lumivant::export_timing
