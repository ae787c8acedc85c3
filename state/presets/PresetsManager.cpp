/*
 * Keeps two lists of shared preset entries: allPresets_, filled from the three folders by init,
 * and visiblePresets_, the filtered and sorted part that the panel shows. After init, each UIState
 * publication rebuilds the visible list from the full one, without reading preset files again.
 * Saving writes a file first and then adds its entry to the full list; deleting removes the file
 * first and then drops the entry from both. A preset's path is its identity in lookups, favourites
 * and deletion.
 */
#include "state/presets/PresetsManager.h"

#include "app/Log.h"
#include "app/ParallelLoop.h"
#include "app/Paths.h"
#include "app/Settings.h"
#include "app/UIState.h"
#include "app/UIStateStore.h"
#include "gpu/Hash.h"
#include "state/presets/PresetFile.h"
#include "state/presets/PresetSort.h"
#include "app/WholeFileWrite.h"

#include <QFileInfo>

#include <algorithm>
#include <ctime>
#include <filesystem>

namespace lumivant {

namespace fs = std::filesystem;

namespace {

constexpr const char* tag = "[Preset Mgr]";
constexpr const char* extension = ".lvpreset";
// How many "-N" suffixes a save tries when its file name is taken.
constexpr int maxNameAttempts = 1000;
// Loading spreads over threads only for folders with enough files to pay for them.
constexpr std::size_t filesPerThread = 16;
constexpr std::size_t maxLoadParts = 8;

// "HH:MM:SS" of the local time.
std::string localTimeOfDay() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The text takes 8 characters and a terminator, 9 of the 16 bytes.
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

QDateTime creationTime(const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    const QDateTime born = info.birthTime();
    // File systems that do not record creation times give an invalid time: take the last change.
    return born.isValid() ? born : info.lastModified();
}

// fs::canonical follows symbolic links and needs an existing path. Any failure becomes an empty
// string, which liesInFolderOf takes as a refusal.
std::string canonicalOrEmpty(const fs::path& path) {
    std::error_code ec;
    const fs::path canonical = fs::canonical(path, ec);
    return ec ? std::string() : canonical.string();
}

} // namespace

PresetsManager& PresetsManager::instance() {
    static PresetsManager manager(paths::brandedPresetsDir(), paths::userPresetsDir(), paths::importedPresetsDir());
    // A second static makes init run once, after the manager is constructed; later calls skip
    // both.
    static const bool initialised = (manager.init(), true);
    (void)initialised;
    return manager;
}

PresetsManager::PresetsManager(std::string brandedDir, std::string userDir, std::string importedDir)
    : brandedDir_(std::move(brandedDir)), userDir_(std::move(userDir)), importedDir_(std::move(importedDir)) {}

PresetsManager::~PresetsManager() = default;

void PresetsManager::init(rx::PublishSubject<UIState>* subject) {
    // Starting from an empty list keeps a repeated init from listing each preset twice.
    allPresets_.entries().clear();
    log(levels::info, tag, "User presets dir:", userDir_);
    log(levels::info, tag, "Branded presets dir:", brandedDir_);
    loadPresetFolder(allPresets_, importedKind, importedDir_);
    loadPresetFolder(allPresets_, userKind, userDir_);
    loadPresetFolder(allPresets_, brandedKind, brandedDir_);
    allPresetsSubject_.onNext(allPresets_);
    auto& uiSubject = subject ? *subject : UIStateStore::instance().uiStateSubject();
    // Subscribed last, so that the first state to arrive finds the presets loaded. The callback
    // captures this and must not run after the manager is gone.
    subscription_ = uiSubject.subscribe([this](const UIState& state) { onUIState(state); });
}

int PresetsManager::sortIndex(const std::string& key) { return presets::sortIndex(key); }

int PresetsManager::categoryIndex(const std::string& key) { return presets::categoryIndex(key); }

std::string PresetsManager::sortKeyAt(int index) {
    // Tested as an int before the cast: the -1 that sortIndex gives for an unknown key would
    // otherwise become a huge unsigned index.
    if (index < 0 || index >= static_cast<int>(sortOptions().size())) {
        log(levels::error, tag, "Sort Index is invalid");
        return {};
    }
    return std::string(sortOptions()[static_cast<std::size_t>(index)].key);
}

std::string PresetsManager::categoryKeyAt(int index) {
    if (index < 0 || index >= static_cast<int>(categoryOptions().size())) {
        log(levels::error, tag, "Category Index is invalid");
        return {};
    }
    return std::string(categoryOptions()[static_cast<std::size_t>(index)].key);
}

void PresetsManager::loadPresetFolder(PresetsState& list, const std::string& kind, const std::string& folder) const {
    // Saves that were killed leave their hidden temporary files behind.
    if (const std::size_t removed = removeLeftBehind(folder, writerTemporaries()))
        log(levels::info, tag, "Removed unfinished preset files:", removed);
    std::vector<std::string> paths;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return; // a missing folder has no presets
    for (const fs::directory_entry& entry : it) {
        std::error_code typeError;
        const std::string name = entry.path().filename().string();
        // The length test leaves out a file named just ".lvpreset", which has no stem before the
        // extension.
        if (entry.is_regular_file(typeError) && name.ends_with(extension) && name.size() > std::string_view(extension).size())
            paths.push_back(folder + "/" + name);
    }

    // Parsing dominates start-up with many presets: files are read on several threads, and the
    // list keeps the order in which the folder listed them.
    std::vector<std::shared_ptr<PresetEntry>> records(paths.size());
    // One part per 16 files, within 1 to 8: 10 files give 0, raised to 1; 40 give 2; 200 give 12,
    // lowered to 8.
    const std::size_t parts = std::clamp<std::size_t>(paths.size() / filesPerThread, 1, maxLoadParts);
    parallel_for(0, static_cast<int>(paths.size()), [&](int first, int end) {
        for (int i = first; i < end; ++i) {
            auto record = std::make_shared<PresetEntry>(preset_file::makeEmpty());
            // Each index has its own slot, made before the loop, so the threads need no lock and
            // the folder's order is kept. A file that cannot be read leaves its slot null.
            if (preset_file::read(*record, paths[i])) records[i] = std::move(record);
        }
    }, static_cast<int>(parts));

    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (records[i]) {
            // Local date-times are made here: the time-zone state is the GUI thread's.
            records[i]->path = paths[i];
            records[i]->fileTime = creationTime(paths[i]);
            records[i]->kind = kind;
            list.entries().push_back(std::move(records[i]));
        } else {
            log(levels::error, tag, "Error loading preset", paths[i]);
        }
    }
}

void PresetsManager::onUIState(const UIState& state) {
    updateVisiblePresets(state.editor.selection.presetCategory, state.editor.selection.presetSorting);
}

// Three categories stand for one kind each, while favourites cut across kinds and are looked up by
// path in the settings. An unknown category matches nothing and so gives an empty list.
bool PresetsManager::belongsTo(const PresetEntry& preset, const std::string& category) const {
    if (category == "branded_presets") return preset.kind == brandedKind;
    if (category == "favorite_presets") return Settings::instance().isFavoritePreset(preset.path);
    if (category == "my_presets") return preset.kind == userKind;
    if (category == "imported_presets") return preset.kind == importedKind;
    return false;
}

PresetsState PresetsManager::updateVisiblePresets(const std::string& category, const std::string& sortKey) {
    PresetsState list;
    for (const PresetEntryPtr& preset : allPresets_.entries()) {
        // Copies a shared pointer, so both lists refer to the same entry.
        if (belongsTo(*preset, category)) list.entries().push_back(preset);
    }
    sortPresets(list, sortKey);
    // Stored before it is published, so a subscriber that asks for visiblePresets() sees the list
    // it was just sent.
    visiblePresets_ = list;
    visiblePresetsSubject_.onNext(visiblePresets_);
    return list;
}

void PresetsManager::sortPresets(PresetsState& list, const std::string& sortKey) {
    const int order = sortIndex(sortKey);
    if (order < 0) return;
    auto& entries = list.entries();
    std::vector<presets::PresetSortKey> keys;
    keys.reserve(entries.size());
    // The keys point at strings inside the entries. Moving the shared pointers later does not move
    // the entries themselves, so these addresses stay valid.
    for (std::size_t i = 0; i < entries.size(); ++i) keys.push_back({&entries[i]->caption, &entries[i]->time, i});
    presets::sortPresetKeys(keys, order);
    std::vector<PresetEntryPtr> sorted;
    sorted.reserve(entries.size());
    // Each position occurs once among the keys, so no pointer is moved from twice. For captions
    // "b", "Original", "a" in ascending order the positions come out as 1, 2, 0.
    for (const auto& key : keys) sorted.push_back(std::move(entries[key.position]));
    entries = std::move(sorted);
}

// Paths are compared as exact text, so another spelling of the same file is not found. The list
// owns the result: it must not be used once the entry may have been removed.
const PresetEntry* PresetsManager::findPreset(const std::string& path) const {
    const auto& entries = allPresets_.entries();
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const PresetEntryPtr& p) { return p->path == path; });
    return found == entries.end() ? nullptr : found->get();
}

bool PresetsManager::isBrandedPreset(const std::string& path) const {
    const PresetEntry* preset = findPreset(path);
    return preset && preset->kind == brandedKind;
}

// A path that is not loaded also counts as a user preset; only the empty path and branded presets
// do not.
bool PresetsManager::isUserPreset(const std::string& path) const { return !path.empty() && !isBrandedPreset(path); }

std::string PresetsManager::fileStem(const std::string& caption, const std::string& timeOfDay) {
    // The hash of the two together: a stem of digits only, which every file system can store.
    return std::to_string(fnv1a_hash(caption + timeOfDay));
}

// Takes the preset by value because it fills in the times and the path before the entry joins the
// list.
bool PresetsManager::savePreset(PresetEntry preset) {
    // Taken once before the loop, so all attempts share one stem even if the clock moves on
    // meanwhile.
    const std::string stem = fileStem(preset.caption, timeOfDay_ ? timeOfDay_() : localTimeOfDay());
    preset.fileTime = QDateTime::currentDateTime();
    preset.time = std::to_string(static_cast<long long>(utc_now()));
    std::string folder;
    if (preset.kind == userKind) {
        folder = userDir_;
    } else if (preset.kind == importedKind) {
        folder = importedDir_;
    } else {
        // Branded and unknown kinds end here, before any file is touched.
        log(levels::error, tag, "Invalid new preset type", preset.kind);
        return false;
    }
    // A second save of the same caption within the same second takes the next free suffix.
    for (int attempt = 1; attempt <= maxNameAttempts; ++attempt) {
        // Built anew in each attempt so that suffixes do not pile up: the first name is the bare
        // stem, then come "-2", "-3" and so on up to "-1000".
        preset.path = folder + "/" + stem;
        if (attempt > 1) preset.path.append("-").append(std::to_string(attempt));
        preset.path += extension;
        std::error_code ec;
        // This test only spares the work of building a document for a taken name. The createNew
        // mode of the write decides, since a file can appear between the two.
        if (fs::exists(preset.path, ec)) continue;
        if (preset_file::write(preset, preset.path, impl::PresetImpl::WriteMode::createNew)) {
            log(levels::info, tag, "Saved new preset", preset.path);
            // Nothing is published here: the visible list takes up the new entry at the next
            // updateVisiblePresets.
            allPresets_.entries().push_back(std::make_shared<PresetEntry>(std::move(preset)));
            return true;
        }
        if (fs::exists(preset.path, ec)) continue; // another save took the name meanwhile
        // The name is still free, so the write failed for another reason and further names are not
        // tried.
        break;
    }
    log(levels::error, tag, "Could not save preset", preset.path);
    return false;
}

bool PresetsManager::liesInFolderOf(const std::string& path, const PresetEntry& preset) const {
    // A branded preset gets an empty folder name and is refused on the next line.
    const std::string& folder = preset.kind == userKind ? userDir_ : preset.kind == importedKind ? importedDir_ : std::string();
    if (folder.empty()) return false;
    const std::string canonicalFolder = canonicalOrEmpty(folder);
    const std::string canonicalFile = canonicalOrEmpty(path);
    if (canonicalFolder.empty() || canonicalFile.empty()) return false;
    // Comparing the parent accepts direct children only: with the folder /p/user,
    // /p/user/a.lvpreset passes and /p/user/sub/a.lvpreset does not. As both sides are canonical,
    // ".." and links cannot disguise the real place.
    return fs::path(canonicalFile).parent_path() == fs::path(canonicalFolder);
}

PresetsManager::DeleteResult PresetsManager::deletePreset(const std::string& path) {
    DeleteResult result = deleted;
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        log(levels::error, tag, "Could not delete preset, file does not exist", path);
        result = fileMissing;
    } else {
        // Only a loaded user or imported preset inside its own folder is ever deleted: a path
        // from elsewhere (a branded preset, any other file) is refused.
        const PresetEntry* preset = findPreset(path);
        // The order matters: the entry must be found before it is dereferenced, and its place
        // checked before the file is removed. When the removal fails, both lists keep the entry.
        if (!preset || !liesInFolderOf(path, *preset) || !fs::remove(path, ec) || ec) {
            log(levels::error, tag, "Could not delete preset file", path);
            result = notDeleted;
        } else {
            // Erasing from the visible list directly keeps its order without filtering and sorting
            // again. The entry found above may be destroyed here, so it is not used afterwards.
            for (PresetsState* list : {&visiblePresets_, &allPresets_}) {
                auto& entries = list->entries();
                entries.erase(std::remove_if(entries.begin(), entries.end(),
                                             [&](const PresetEntryPtr& p) { return p->path == path; }),
                              entries.end());
            }
        }
    }
    // Both lists are published whatever the result, so subscribers are also called after a refused
    // deletion.
    allPresetsSubject_.onNext(allPresets_);
    visiblePresetsSubject_.onNext(visiblePresets_);
    return result;
}

} // namespace lumivant
