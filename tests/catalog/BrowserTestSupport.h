#pragma once
// A browser model over a settings object, a UI state store and a catalog of its own (in a private
// temporary folder), and the small files and folders the browser tests list.
#include "app/Settings.h"
#include "app/UIStateStore.h"
#include "catalog/BrowserModel.h"
#include "catalog/CatalogRepository.h"
#include "catalog/FsUtil.h"
#include "CatalogTestSupport.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace lumivant::test {

struct BrowserWorld {
    explicit BrowserWorld(const std::filesystem::path& catalogFolder = freshCatalogFolder())
        : folder(catalogFolder), catalog(catalogFolder.string()) {
        settings.settingsLoaded = true; // no first-start favourites
        store.ready = true;
    }

    // The model as the application makes it, after the test has set the UI state it starts from.
    // Its volumes come from `mounted`, never from the host's mounts.
    BrowserModel& makeModel() {
        model = std::make_unique<BrowserModel>(settings, store, catalog, fsutil::usableVolumes(mounted));
        return *model;
    }

    UIState& ui() { return settings.ui; }

    void rate(const std::filesystem::path& file, int rating) {
        catalog.setRating(catalog.getOrCreateEntryId(file.string()), rating);
    }

    std::filesystem::path folder; // of the catalog
    // What the system reports mounted: nothing, so the volumes are the file-system root alone.
    std::vector<fsutil::MountedVolume> mounted;
    Settings settings;
    UIStateStore store{settings};
    CatalogRepository catalog;
    std::unique_ptr<BrowserModel> model;
};

// A file of `size` bytes (its parent folders made), modified `ageHours` hours ago.
inline std::filesystem::path makeFile(const std::filesystem::path& path, std::size_t size = 16, int ageHours = 0) {
    writeFile(path, std::string(size, 'x'));
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(ageHours));
    return path;
}

// The last path element of each item.
inline std::vector<std::string> names(const std::vector<std::string>& paths) {
    std::vector<std::string> result;
    for (const std::string& path : paths) {
        result.push_back(std::filesystem::path(path).filename().string());
    }
    return result;
}

} // namespace lumivant::test
