#pragma once
// Every preset the program knows: the branded presets delivered in the bundle, the user's own and
// the imported ones. Loaded from their three folders on first use, listed for the presets panel by
// category and sort order at every UIState publication, saved and deleted for the preset commands.
// GUI thread only.
#include "app/Subject.h"
#include "state/presets/PresetEntry.h"
#include "state/PresetOptions.h"

#include <functional>
#include <string>
#include <vector>

namespace lumivant {

struct UIState;

class PresetsManager {
public:
    static constexpr const char* brandedKind = "branded_preset";
    static constexpr const char* userKind = "my_preset";
    static constexpr const char* importedKind = "imported_preset";

    // Results of deletePreset.
    enum DeleteResult { deleted = 0, fileMissing = 1, notDeleted = 2 };

    // The application-wide manager over the program's folders; built and initialised on first use.
    static PresetsManager& instance();

    // A manager over the given folders, not yet initialised (tests, tools).
    PresetsManager(std::string brandedDir, std::string userDir, std::string importedDir);
    ~PresetsManager();
    PresetsManager(const PresetsManager&) = delete;
    PresetsManager& operator=(const PresetsManager&) = delete;

    // Loads all folders, publishes them and subscribes to the UI state store's UIState subject
    // (when `subject` is null, the application-wide store's).
    void init(rx::PublishSubject<UIState>* subject = nullptr);

    // (key, caption) pairs in the order the presets panel's combo boxes show them.
    static constexpr const auto& sortOptions() { return presets::sortOptions; }
    static constexpr const auto& categoryOptions() { return presets::categoryOptions; }
    // Index of the key in the options; -1 when it is not there.
    static int sortIndex(const std::string& key);
    static int categoryIndex(const std::string& key);
    // The key at the index; empty (and an error line) when the index is out of range.
    static std::string sortKeyAt(int index);
    static std::string categoryKeyAt(int index);

    // Appends every readable "*.lvpreset" file of the folder, in the order the folder lists them,
    // after removing the temporary files of saves that were killed.
    void loadPresetFolder(PresetsState& list, const std::string& kind, const std::string& folder) const;
    // Builds, sorts, stores and publishes the list of the category.
    PresetsState updateVisiblePresets(const std::string& category, const std::string& sortKey);
    // Sorts in place; a key that is not a sort key leaves the order as it is.
    static void sortPresets(PresetsState& list, const std::string& sortKey);

    const PresetEntry* findPreset(const std::string& path) const;
    bool isBrandedPreset(const std::string& path) const;
    bool isUserPreset(const std::string& path) const;

    // Saves a "my_preset" or "imported_preset" under a new file name of its folder: the decimal
    // FNV-1a hash of the caption followed by the local time of day ("HH:MM:SS"), digits only.
    bool savePreset(PresetEntry preset);
    static std::string fileStem(const std::string& caption, const std::string& timeOfDay);
    // Where savePreset takes the local time of day from (tests fix it).
    void setTimeOfDaySource(std::function<std::string()> source) { timeOfDay_ = std::move(source); }
    DeleteResult deletePreset(const std::string& path);

    static std::size_t presetCount(const PresetsState& list) { return list.size(); }
    static const PresetEntry& presetAt(const PresetsState& list, std::size_t index) { return list.at(index); }

    const PresetsState& allPresets() const { return allPresets_; }
    const PresetsState& visiblePresets() const { return visiblePresets_; }
    rx::PublishSubject<PresetsState>& allPresetsSubject() { return allPresetsSubject_; }
    rx::PublishSubject<PresetsState>& visiblePresetsSubject() { return visiblePresetsSubject_; }

    const std::string& brandedDir() const { return brandedDir_; }
    const std::string& userDir() const { return userDir_; }
    const std::string& importedDir() const { return importedDir_; }

private:
    void onUIState(const UIState& state);
    bool belongsTo(const PresetEntry& preset, const std::string& category) const;
    // The folder's canonical form when the path's canonical form lies directly inside it.
    bool liesInFolderOf(const std::string& path, const PresetEntry& preset) const;

    std::string brandedDir_;
    std::string userDir_;
    std::string importedDir_;
    rx::Disposable subscription_;
    PresetsState allPresets_;
    PresetsState visiblePresets_;
    rx::PublishSubject<PresetsState> allPresetsSubject_;
    rx::PublishSubject<PresetsState> visiblePresetsSubject_;
    std::function<std::string()> timeOfDay_;
};

} // namespace lumivant
