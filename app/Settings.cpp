/*
 * Gives the application its one settings object and the small changes made to it while it runs. A
 * setter changes the object in memory first and then asks for a save, since a save writes whatever
 * the fields hold when it runs. Undo settings go out on one subject shared by every Settings
 * object; changing a field alone publishes nothing until applyUndoSettings is called.
 */
#include "app/Settings.h"

#include "app/Log.h"

#include <exception>

namespace lumivant {

Settings& Settings::instance() {
    // The log stream is made to exist first so that it outlives the settings, whose destruction
    // at exit saves the files and may log.
    logFileStream();
    // The destructor body runs before the member is destroyed, so the save still sees every field.
    struct Holder {
        Settings settings;
        ~Holder() {
            try {
                settings.saveAll();
            } catch (...) {
                // Nothing may leave a destructor at exit.
            }
        }
    };
    static Holder holder;
    return holder.settings;
}

bool Settings::isFavoritePreset(const std::string& presetId) const { return favorites.presets.contains(presetId); }

void Settings::setFavoritePreset(const std::string& presetId, bool favorite) {
    if (presetId.empty()) {
        log(levels::error, "[Settings]", "Empty preset while setting favorite status");
        return;
    }
    try {
        if (favorite && !favorites.presets.contains(presetId)) {
            favorites.presets.insert(presetId);
            saveFavorites();
        } else if (!favorite && favorites.presets.contains(presetId)) {
            favorites.presets.erase(presetId);
            saveFavorites();
        }
    } catch (const std::exception&) {
        // A throw from the save does not undo the change already made to the set.
        log(levels::error, "[Settings]", "Exception while setting favorite preset", presetId);
    }
}

bool Settings::isToolOpen(const std::string& toolName) const {
    const auto& open = ui.editor.tools.open;
    const auto found = open.find(toolName);
    return found == open.end() || found->second;
}

void Settings::setToolOpen(const std::string& toolName, bool open) {
    ui.editor.tools.open[toolName] = open;
    saveAll();
}

UndoSettings Settings::undoSettings() const {
    return UndoSettings{system.undoSaveIntervalMs, system.undoMaxHistorySize, system.undoEnabled};
}

void Settings::applyUndoSettings() const { undoSettingsSubject().onNext(undoSettings()); }

rx::BehaviorSubject<UndoSettings>& Settings::undoSettingsSubject() {
    static rx::BehaviorSubject<UndoSettings> subject{UndoSettings{}};
    return subject;
}

void Settings::loadAll() {
    // A file that does not load does not stop the next one, and load() also publishes the undo
    // settings.
    load();
    loadLifecycle();
    loadFavorites();
}

void Settings::saveAll() const {
    save();
    saveLifecycle();
    saveFavorites();
}

} // namespace lumivant
