// The three settings files: cereal JSON archives, four-blank indentation, every record an object
// that starts with "cereal_class_version" and lists its keys in a fixed order. Reading takes the
// root's first member whatever its name and looks keys up by name, so reordered or extra keys
// load alike; a failure leaves what was read so far in place and keeps the damaged file as
// "<name>.bad". Writing goes through a temporary file renamed over the old one.
#include <cereal/archives/json.hpp> // before any RapidJSON header: wrong-typed values must throw
#include <cereal/types/map.hpp>
#include <cereal/types/set.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>

#include "app/Handover.h"
#include "app/JsonGuard.h"
#include "app/Log.h"
#include "app/Paths.h"
#include "app/Settings.h"
#include "app/WholeFileWrite.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace lumivant {

namespace {

// A read that failed, with the path of the member it failed in ("system/undo enabled").
class MemberError : public std::runtime_error {
public:
    MemberError(const char* key, const std::string& reason) : std::runtime_error(reason), member_(key) {}
    void enclose(const char* key) { member_ = std::string(key) + "/" + member_; }
    const std::string& member() const { return member_; }

private:
    std::string member_;
};

// Reads or writes one member; a failed read names the member on its way out.
template <class Archive, class T> void member(Archive& ar, const char* key, T& value) {
    if constexpr (Archive::is_loading::value) {
        try {
            ar(cereal::make_nvp(key, value));
        } catch (MemberError& e) {
            e.enclose(key);
            throw;
        } catch (const std::exception& e) {
            throw MemberError(key, e.what());
        }
    } else {
        ar(cereal::make_nvp(key, value));
    }
}

template <class Archive, class T> void field(Archive& ar, const char* key, T& value) { member(ar, key, value); }

// A member older files do not hold: written only when it is not empty; read when it is there (the
// search for a name that is not there fails before anything is read), a damaged one failing as any.
template <class Archive, class T> void fieldIfAny(Archive& ar, const char* key, T& value) {
    if constexpr (Archive::is_loading::value) {
        try {
            ar(cereal::make_nvp(key, value));
        } catch (const std::exception& e) {
            if (std::string_view(e.what()).find("(" + std::string(key) + ") not found") == std::string_view::npos) {
                throw MemberError(key, e.what());
            }
            value = T{};
        }
    } else if (!value.empty()) {
        ar(cereal::make_nvp(key, value));
    }
}

// A thread-safe value is read into a plain one and stored only when the read succeeded.
template <class Archive, class T>
void field(Archive& ar, const char* key, ThreadSafeValue<T>& value) {
    T plain = value.get();
    member(ar, key, plain);
    if constexpr (Archive::is_loading::value) {
        value = std::move(plain);
    }
}

} // namespace

template <class Archive>
void serialize(Archive& ar, UIState::Browser::Directory& d, std::uint32_t) {
    field(ar, "current", d.current);
    field(ar, "favorites", d.favorites);
    field(ar, "hidden folders", d.hiddenFolders);
}
template <class Archive>
void serialize(Archive& ar, UIState::Browser::Panels& p, std::uint32_t) {
    field(ar, "function", p.function);
    field(ar, "status bar", p.statusBar);
}
template <class Archive>
void serialize(Archive& ar, UIState::Browser::Projects& p, std::uint32_t) {
    field(ar, "selected id", p.selectedId);
}
template <class Archive>
void serialize(Archive& ar, UIState::Browser::Sorting& s, std::uint32_t) {
    field(ar, "mode", s.mode);
}
template <class Archive>
void serialize(Archive& ar, UIState::Browser::Filter& f, std::uint32_t) {
    field(ar, "show raster", f.showRaster);
    field(ar, "show raw", f.showRaw);
}
template <class Archive>
void serialize(Archive& ar, UIState::Browser::Grid& g, std::uint32_t) {
    field(ar, "square", g.square);
    field(ar, "show info", g.showInfo);
}
template <class Archive>
void serialize(Archive& ar, UIState::Browser& b, std::uint32_t) {
    field(ar, "directory", b.directory);
    field(ar, "panels", b.panels);
    field(ar, "projects", b.projects);
    field(ar, "sorting", b.sorting);
    field(ar, "filter", b.filter);
    field(ar, "grid", b.grid);
    fieldIfAny(ar, "answered questions", b.answeredQuestions);
}
template <class Archive>
void serialize(Archive& ar, UIState::Editor::Selection& s, std::uint32_t) {
    field(ar, "preset sorting", s.presetSorting);
    field(ar, "preset category", s.presetCategory);
}
template <class Archive>
void serialize(Archive& ar, UIState::Editor::Panels& p, std::uint32_t) {
    field(ar, "function", p.function);
    field(ar, "tools", p.tools);
    field(ar, "filmstrip", p.filmstrip);
    field(ar, "histogram", p.histogram);
    field(ar, "status bar", p.statusBar);
}
template <class Archive>
void serialize(Archive& ar, UIState::Editor::Tools& t, std::uint32_t) {
    field(ar, "open", t.open);
    field(ar, "large thumbnails", t.largeThumbnails);
}
template <class Archive>
void serialize(Archive& ar, UIState::Editor& e, std::uint32_t) {
    field(ar, "selection", e.selection);
    field(ar, "panels", e.panels);
    field(ar, "tools", e.tools);
}
template <class Archive>
void serialize(Archive& ar, UIState::Settings& s, std::uint32_t) {
    field(ar, "clipping", s.clipping);
    field(ar, "tooltips", s.tooltips);
}
template <class Archive>
void serialize(Archive& ar, UIState::Window& w, std::uint32_t) {
    field(ar, "x", w.x);
    field(ar, "y", w.y);
    field(ar, "w", w.w);
    field(ar, "h", w.h);
    field(ar, "screen", w.screen);
}
template <class Archive>
void serialize(Archive& ar, UIState& ui, std::uint32_t) {
    field(ar, "browser", ui.browser);
    field(ar, "editor", ui.editor);
    field(ar, "settings", ui.settings);
    field(ar, "window", ui.window);
}
template <class Archive>
void serialize(Archive& ar, BatchSettings& b, std::uint32_t) {
    field(ar, "export format", b.exportFormat);
    field(ar, "dest dir", b.destDir);
}
template <class Archive>
void serialize(Archive& ar, SystemSettings& s, std::uint32_t) {
    field(ar, "enable log", s.enableLog);
    field(ar, "device id", s.deviceId);
    field(ar, "prefer shared memory", s.preferSharedMemory);
    field(ar, "undo save interval ms", s.undoSaveIntervalMs);
    field(ar, "undo max history size", s.undoMaxHistorySize);
    if constexpr (Archive::is_loading::value) {
        const int read = s.undoMaxHistorySize;
        const int kept = std::clamp(read, kMinUndoHistorySize, kMaxUndoHistorySize);
        if (kept != read) {
            log(levels::warning, "[Settings]", "Undo history size out of range:", read, "kept at", kept);
            s.undoMaxHistorySize = kept;
        }
    }
    field(ar, "undo enabled", s.undoEnabled);
    field(ar, "check for updates automatically", s.checkForUpdatesAutomatically);
    field(ar, "check for beta updates", s.checkForBetaUpdates);
    field(ar, "last update check time", s.lastUpdateCheckTime);
    field(ar, "prefer 16 bit processing", s.prefer16BitProcessing);
    field(ar, "native iphone", s.nativeIphone);
    field(ar, "native raw", s.nativeRaw);
    field(ar, "show waveform", s.showWaveform);
    field(ar, "high res inspector", s.highResInspector);
}
template <class Archive>
void serialize(Archive& ar, LastOperations& l, std::uint32_t) {
    field(ar, "preset export dir", l.presetExportDir);
    field(ar, "image export dir", l.imageExportDir);
    field(ar, "preset creator namer", l.presetCreatorNamer);
}
template <class Archive>
void serialize(Archive& ar, Lifecycle& l, std::uint32_t) {
    field(ar, "version number", l.versionNumber);
    field(ar, "version suffix", l.versionSuffix);
}
template <class Archive>
void serialize(Archive& ar, Favorites& f, std::uint32_t) {
    field(ar, "film profiles", f.filmProfiles);
    field(ar, "presets", f.presets);
}

namespace {

// The record of "settings.json": the saved part of Settings.
struct SettingsRecord {
    Settings& settings;
};

template <class Archive>
void serialize(Archive& ar, SettingsRecord& r, std::uint32_t) {
    field(ar, "ui", r.settings.ui);
    field(ar, "batch", r.settings.batch);
    field(ar, "system", r.settings.system);
    field(ar, "last", r.settings.last);
}

} // namespace
} // namespace lumivant

CEREAL_CLASS_VERSION(lumivant::UIState::Browser::Directory, 1)
CEREAL_CLASS_VERSION(lumivant::UIState::Browser::Panels, 1)
CEREAL_CLASS_VERSION(lumivant::UIState::Browser::Projects, 1)
CEREAL_CLASS_VERSION(lumivant::UIState::Browser::Sorting, 1)
CEREAL_CLASS_VERSION(lumivant::UIState::Browser::Filter, 1)
CEREAL_CLASS_VERSION(lumivant::UIState::Browser::Grid, 1)
CEREAL_CLASS_VERSION(lumivant::UIState::Browser, 1)
CEREAL_CLASS_VERSION(lumivant::UIState::Editor::Selection, 1)
CEREAL_CLASS_VERSION(lumivant::UIState::Editor::Panels, 1)
CEREAL_CLASS_VERSION(lumivant::UIState::Editor::Tools, 1)
CEREAL_CLASS_VERSION(lumivant::UIState::Editor, 1)
CEREAL_CLASS_VERSION(lumivant::UIState::Settings, 1)
CEREAL_CLASS_VERSION(lumivant::UIState::Window, 1)
CEREAL_CLASS_VERSION(lumivant::UIState, 1)
CEREAL_CLASS_VERSION(lumivant::BatchSettings, 1)
CEREAL_CLASS_VERSION(lumivant::SystemSettings, 1)
CEREAL_CLASS_VERSION(lumivant::LastOperations, 1)
CEREAL_CLASS_VERSION(lumivant::Lifecycle, 1)
CEREAL_CLASS_VERSION(lumivant::Favorites, 1)
CEREAL_CLASS_VERSION(lumivant::SettingsRecord, 1)

namespace lumivant {

namespace {

constexpr std::string_view kSettingsFilesTag = "[Settings]";

// Reads the first member of the root object, whatever its name, into the record. The text is
// checked first: deeply nested or oversized text would overflow the parser's stack.
template <class Record>
void readFile(const std::string& path, Record& record) {
    auto text = json_guard::readFile(path);
    if (!text) {
        throw std::runtime_error(text.error());
    }
    std::istringstream in(std::move(*text));
    cereal::JSONInputArchive archive(in);
    archive(record);
}

// Damaged files kept beside the file: "<name>.bad", then "<name>.bad.2" and "<name>.bad.3". A
// later failure never replaces an earlier copy, and a file already kept is not kept twice.
constexpr int kMaxDamagedCopies = 3;

std::string damagedCopyName(const std::string& path, int number) {
    return number == 1 ? path + ".bad" : path + ".bad." + std::to_string(number);
}

bool sameContents(const std::string& a, const std::string& b) {
    std::ifstream first(std::filesystem::path(a), std::ios::binary);
    std::ifstream second(std::filesystem::path(b), std::ios::binary);
    return first && second &&
           std::equal(std::istreambuf_iterator<char>(first), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(second), std::istreambuf_iterator<char>());
}

// A file that exists but did not load is kept beside itself before any save can overwrite it.
void keepDamagedFile(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        return;
    }
    for (int number = 1; number <= kMaxDamagedCopies; ++number) {
        const std::string copy = damagedCopyName(path, number);
        if (std::filesystem::exists(copy, ec)) {
            if (sameContents(path, copy)) {
                return;
            }
            continue;
        }
        std::filesystem::copy_file(path, copy, std::filesystem::copy_options::none, ec);
        if (ec) {
            log(levels::warning, kSettingsFilesTag, "Failed to keep damaged file", path, ec.message());
        }
        return;
    }
    log(levels::warning, kSettingsFilesTag, "Damaged file not kept: earlier copies fill every slot", path);
}

template <class Record>
std::string toJson(std::string_view rootName, Record& record) {
    std::ostringstream out;
    {
        cereal::JSONOutputArchive archive(out); // four-blank indentation by default
        archive(cereal::make_nvp(std::string(rootName), record));
    } // the archive closes the root object when it ends
    return out.str();
}

// Written whole by the one writer: a crash or a full disk never leaves a truncated file, and a
// refused write reports the system's reason.
void writeFile(const std::string& path, const std::string& text, std::string_view failureMessage) {
    if (const FileWriteResult written = writeWholeFile(path, text); !written) {
        log(levels::error, kSettingsFilesTag, failureMessage, path, written.reason);
    }
}

// Reads the file into the record; a file that does not load is logged with `failureMessage` and
// kept beside itself. Returns whether it loaded.
template <class Record>
bool loadFile(const std::string& path, Record& record, std::string_view level, std::string_view failureMessage) {
    try {
        readFile(path, record);
        return true;
    } catch (const MemberError& e) {
        log(level, kSettingsFilesTag, failureMessage, "in member \"" + e.member() + "\":", e.what());
        keepDamagedFile(path);
        return false;
    } catch (const std::exception& e) {
        log(level, kSettingsFilesTag, failureMessage, e.what());
        keepDamagedFile(path);
        return false;
    }
}

// The settings belong to the application's thread and have no lock: a save asked for on another
// thread is handed to that thread, which writes every settings file.
template <class Save>
bool handedToApplicationThread(Save save) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() == app->thread()) {
        return false;
    }
    postTo(app, std::move(save));
    return true;
}

} // namespace

void Settings::load() {
    log(levels::info, kSettingsFilesTag, "Loading settings");
    SettingsRecord record{*this};
    settingsLoaded = loadFile(paths::settingsFile(), record, levels::info, "Settings loading error");
    applyUndoSettings();
}

void Settings::loadLifecycle() {
    lifecycleLoaded = loadFile(paths::lifecycleFile(), lifecycle, levels::warning, "Lifecycle file loading error");
}

void Settings::saveRunningVersion(const std::string& versionNumber, const std::string& versionSuffix) {
    std::error_code ec;
    if (!filesReadOnly && std::filesystem::exists(paths::lifecycleFile(), ec)) {
        Lifecycle previous;
        loadFile(paths::lifecycleFile(), previous, levels::warning, "Lifecycle file loading error");
    }
    lifecycle.versionNumber = versionNumber;
    lifecycle.versionSuffix = versionSuffix;
    saveLifecycle();
}

void Settings::loadFavorites() {
    loadFile(paths::favoritesFile(), favorites, levels::warning, "Favorites file loading error");
}

void Settings::save() const {
    if (filesReadOnly || handedToApplicationThread([this] { save(); })) {
        return;
    }
    log(levels::info, kSettingsFilesTag, "Saving settings");
    SettingsRecord record{const_cast<Settings&>(*this)};
    writeFile(paths::settingsFile(), toJson("lumivant preferences", record), "Settings saving error");
}

void Settings::saveLifecycle() const {
    if (filesReadOnly || handedToApplicationThread([this] { saveLifecycle(); })) {
        return;
    }
    Lifecycle record = lifecycle;
    writeFile(paths::lifecycleFile(), toJson("lumivant lifecycle", record), "Lifecycle file saving error");
}

void Settings::saveFavorites() const {
    if (filesReadOnly || handedToApplicationThread([this] { saveFavorites(); })) {
        return;
    }
    Favorites record = favorites;
    writeFile(paths::favoritesFile(), toJson("favorites", record), "Favorites file saving error");
}

} // namespace lumivant
