#pragma once
// Everything the application remembers between runs and most of what its user interface shares
// at run time. One application-wide object (Settings::instance); every subsystem reads its fields
// directly. Saved fields are kept in three JSON files (app/SettingsFiles.cpp): "settings.json"
// (ui, batch, system, last), "lifecycle.json" and "favorites.json".
//
// System switches are ThreadSafeValue: the GUI thread writes them while render and loader
// threads read them.
#include "app/Subject.h"
#include "app/ThreadSafeValue.h"
#include "app/UIState.h"
#include "app/UndoSettings.h"

#include <cstdint>
#include <set>
#include <string>

namespace lumivant {

struct BatchSettings {
    std::string exportFormat = "jpeg"; // "export format"
    std::string destDir;               // "dest dir"
    bool operator==(const BatchSettings&) const = default;
};

struct SystemSettings {
    ThreadSafeValue<bool> enableLog = false;                   // "enable log" (stored, not consulted)
    ThreadSafeValue<std::string> deviceId;                     // "device id": selected GPU device
    ThreadSafeValue<bool> preferSharedMemory = true;           // "prefer shared memory"
    ThreadSafeValue<int> undoSaveIntervalMs = 1000;            // "undo save interval ms"
    ThreadSafeValue<int> undoMaxHistorySize = 100;             // "undo max history size"
    ThreadSafeValue<bool> undoEnabled = true;                  // "undo enabled"
    ThreadSafeValue<bool> checkForUpdatesAutomatically = true; // "check for updates automatically"
    ThreadSafeValue<bool> checkForBetaUpdates = false;         // "check for beta updates"
    ThreadSafeValue<std::int64_t> lastUpdateCheckTime = 0;     // "last update check time", epoch seconds
    ThreadSafeValue<bool> prefer16BitProcessing = false;       // "prefer 16 bit processing"
    ThreadSafeValue<bool> nativeIphone = true;                 // "native iphone"
    ThreadSafeValue<bool> nativeRaw = true;                    // "native raw"
    ThreadSafeValue<bool> showWaveform = false;                // "show waveform"
    ThreadSafeValue<bool> highResInspector = true;             // "high res inspector"
    ThreadSafeValue<bool> showExperimental = true;             // run-time: preferences' Experimental section
    bool operator==(const SystemSettings&) const = default;
};

struct LastOperations {
    std::string presetExportDir;    // "preset export dir"
    std::string imageExportDir;     // "image export dir"
    std::string presetCreatorNamer; // "preset creator namer"
    bool operator==(const LastOperations&) const = default;
};

// The version of the program that last started.
struct Lifecycle {
    std::string versionNumber; // "version number"
    std::string versionSuffix; // "version suffix"
    bool operator==(const Lifecycle&) const = default;
};

struct Favorites {
    std::set<std::string> filmProfiles; // "film profiles"
    std::set<std::string> presets;      // "presets"
    bool operator==(const Favorites&) const = default;
};

class Settings {
public:
    // The application-wide object; saves all three files when destroyed at process exit.
    static Settings& instance();

    UIState ui;
    BatchSettings batch;
    SystemSettings system;
    LastOperations last;
    Lifecycle lifecycle;
    Favorites favorites;
    bool settingsLoaded = false;  // run-time: the last load of "settings.json" succeeded
    bool lifecycleLoaded = false; // run-time: the last load of "lifecycle.json" succeeded
    // Run-time: every save (the one at exit too) writes nothing. Set by helper programs that read
    // the user's settings and must leave the files as they are.
    bool filesReadOnly = false;

    bool isFavoritePreset(const std::string& presetId) const;
    // Adds or removes the id and saves the favourites file when that changed anything.
    void setFavoritePreset(const std::string& presetId, bool favorite);

    // The stored expanded state of a tool frame; true for a name not in the map.
    bool isToolOpen(const std::string& toolName) const;
    // Stores the state under the name and saves all three files.
    void setToolOpen(const std::string& toolName, bool open);

    UndoSettings undoSettings() const;
    // Publishes the undo settings on undoSettingsSubject(); the undo history follows it.
    void applyUndoSettings() const;
    // The undo settings last applied by any Settings object (after every load of "settings.json").
    static rx::BehaviorSubject<UndoSettings>& undoSettingsSubject();

    // Files (app/SettingsFiles.cpp). Failures are logged with tag "[Settings]", never thrown. Written
    // on the application's thread only: a save asked for on another thread is posted to it.
    void load();
    void loadLifecycle();
    void loadFavorites();
    void loadAll();
    // Start-up: the running version into `lifecycle` and its file, before any file is read. A
    // lifecycle file already there that does not load is logged and kept beside itself first,
    // as a damaged settings or favourites file is when it is read.
    void saveRunningVersion(const std::string& versionNumber, const std::string& versionSuffix);
    void save() const;
    void saveLifecycle() const;
    void saveFavorites() const;
    void saveAll() const;
};

} // namespace lumivant
