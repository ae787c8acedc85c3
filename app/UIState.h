#pragma once
// The nested state of the user interface: the `ui` member of Settings, changed in place by
// whoever acts and published by the UI state store. Saved fields are listed with their JSON key;
// run-time fields start at their defaults on every start; one-shot fields (marked) are set by a
// writer just before a publication and reset by the store right after it.
#include <array>
#include <map>
#include <string>
#include <vector>

#include "app/UIStateNames.h"

namespace lumivant {

// Editor image view options (run-time; the view copies the record whole).
struct ViewOptions {
    bool preview = true;          // the film process is shown
    bool previewOriginal = false; // the unprocessed original is shown (while a key is held)
    int zoomMode = 1;             // 1 fit to window, 2 scale 1.0, 3 free zoom

    // The processed picture is on screen, not the original.
    bool filmShown() const { return preview && !previewOriginal; }
    bool operator==(const ViewOptions&) const = default;
};

struct UIState {
    struct Browser {
        struct Directory {
            std::string current;                // "current"
            std::vector<std::string> favorites; // "favorites", in the user's order
            std::string foldersMode;            // run-time: folder_modes::all / favorites
            bool hiddenFolders = false;         // "hidden folders"
            bool operator==(const Directory&) const = default;
        };
        struct Panels {
            std::string function = panels::functionFolders; // "function"; or functionProjects
            std::string functionSaved;                      // run-time
            bool statusBar = true;                          // "status bar"
            bool operator==(const Panels&) const = default;
        };
        struct Projects {
            std::string selectedId; // "selected id"
            bool operator==(const Projects&) const = default;
        };
        struct Sorting {
            std::string mode; // "mode": one of sort_modes; empty until the browser sets its first
            bool operator==(const Sorting&) const = default;
        };
        struct Filter {
            bool showRaster = true; // "show raster"
            bool showRaw = true;    // "show raw"
            // run-time: an image is listed only when the flag of its star rating (0..5) is set
            std::array<bool, 6> showRating{true, true, true, true, true, true};
            bool operator==(const Filter&) const = default;
        };
        struct Grid {
            bool square = false;  // "square"
            bool showInfo = true; // "show info"
            bool operator==(const Grid&) const = default;
        };

        Directory directory;     // "directory"
        Panels panels;           // "panels"
        bool filmPreview = true; // run-time: previews are film-processed
        Projects projects;       // "projects"
        Sorting sorting;         // "sorting"
        Filter filter;           // "filter"
        Grid grid;               // "grid"
        // "answered questions", written only when not empty: a folder that looks like a gone one
        // with work -> the mark of the question answered there (catalog/FolderQuestion.h), so that
        // it is not asked again until the folder's files or the gone folder change.
        std::map<std::string, std::string> answeredQuestions;
        bool favoritesChanged = false; // one-shot: a favourite folder was added or removed
        bool operator==(const Browser&) const = default;
    };

    struct Editor {
        struct Selection {
            std::string presetId;       // run-time
            std::string presetSorting;  // "preset sorting"
            std::string presetCategory; // "preset category"
            std::string snapshotId;     // run-time
            bool operator==(const Selection&) const = default;
        };
        // The *Saved twins keep the panel choices while the utility-panel switch hides them all.
        struct Panels {
            std::string function = panels::functionPresets; // "function"; or functionSnapshots; empty: hidden
            std::string functionSaved = panels::functionPresets;
            std::string tools = panels::tools; // "tools"; empty: hidden
            std::string toolsSaved = panels::tools;
            bool filmstrip = true; // "filmstrip"
            bool filmstripSaved = true;
            bool histogram = true; // "histogram"
            bool histogramSaved = true;
            bool statusBar = true; // "status bar"
            bool statusBarSaved = true;
            bool operator==(const Panels&) const = default;
        };
        struct Tools {
            std::map<std::string, bool> open = defaultOpen(); // "open": tool name -> expanded
            bool largeThumbnails = false;                     // "large thumbnails"
            bool sourceLocked = false;                        // run-time
            bool filmDamageLocked = false;                    // run-time
            bool overscanLocked = false;                      // run-time
            bool operator==(const Tools&) const = default;

            static std::map<std::string, bool> defaultOpen();
        };

        Selection selection;      // "selection"
        Panels panels;            // "panels"
        Tools tools;              // "tools"
        bool cropEditing = false; // run-time
        ViewOptions view;         // run-time
        bool zoomChanged = false; // one-shot: the view changed the zoom mode itself
        bool clearView = false;   // one-shot: the editor view drops its images
        bool presetRenderRequested = false;    // one-shot: the preset lists render their thumbnails again
        bool presetListResetRequested = false; // one-shot: the preset lists drop their thumbnails
        bool resetSnapshotList = false;        // one-shot: the snapshot list lays itself out again
        bool operator==(const Editor&) const = default;
    };

    struct Settings {
        bool clipping = false; // "clipping"
        bool tooltips = true;  // "tooltips"
        bool operator==(const Settings&) const = default;
    };

    struct Window {
        int x = -1;      // "x"
        int y = -1;      // "y"
        int w = -1;      // "w"
        int h = -1;      // "h"
        int screen = -1; // "screen": index of the screen; -1 until the window stores its geometry
        bool operator==(const Window&) const = default;
    };

    std::string workspace = workspaces::browser; // run-time
    bool variantsSwitch = true;                  // run-time
    Browser browser;                             // "browser"
    Editor editor;                               // "editor"
    Settings settings;                           // "settings"
    Window window;                               // "window"
    bool dirChosen = false;                      // one-shot: the folder was chosen in the folder tree
    bool projectChosen = false;                  // one-shot: a project was chosen in the project list
    bool filterChanged = false;                  // one-shot: the filters tool changed a filter
    bool operator==(const UIState&) const = default;

    // Resets every one-shot field (after each publication).
    void resetOneShotFields();
};

// The clipping display can be switched: in the editor, with the processed picture on screen and
// outside the crop mode. The clipping command and the editor toolbar's button both follow it, so
// neither re-enables what the other disabled.
inline bool clippingSwitchable(const UIState& ui) {
    return ui.workspace == workspaces::editor && ui.editor.view.filmShown() && !ui.editor.cropEditing;
}

} // namespace lumivant
