/*
 * Writes looks and ratings for an image straight into the catalog under a user's home. Each store
 * creates the catalog's folder, opens its own repository there and finds or makes the entry for
 * the image's path. A preset's look takes the same road through storeEdit once its file is read.
 */
#include "StoredLooks.h"

#include "catalog/CatalogRepository.h"
#include "state/EditSettings.h"
#include "state/presets/PresetEntry.h"
#include "state/presets/PresetFile.h"

namespace lumivant::program {

bool storeEdit(const UserHome& home, const std::filesystem::path& image, const EditSettings& edit) {
    std::filesystem::create_directories(home.catalog().parent_path());
    CatalogRepository catalog(home.catalog().parent_path().string());
    const std::string id = catalog.getOrCreateEntryId(image.string());
    // An empty id counts as a refusal, and the save is not tried.
    return !id.empty() && catalog.saveEntryEdit(id, edit);
}

bool storeLook(const UserHome& home, const std::filesystem::path& image, const std::filesystem::path& presetFile) {
    PresetEntry preset;
    if (!preset_file::read(preset, presetFile.string())) return false;
    EditSettings edit;
    // Only the state comes from the preset; the edit's other fields keep their defaults.
    edit.state = preset.state;
    edit.state.film_damage.period_jitter = true;
    edit.state.film_damage.freeze = true;
    return storeEdit(home, image, edit);
}

bool storeRating(const UserHome& home, const std::filesystem::path& image, int rating) {
    std::filesystem::create_directories(home.catalog().parent_path());
    CatalogRepository catalog(home.catalog().parent_path().string());
    const std::string id = catalog.getOrCreateEntryId(image.string());
    return !id.empty() && catalog.setRating(id, rating);
}

} // namespace lumivant::program
