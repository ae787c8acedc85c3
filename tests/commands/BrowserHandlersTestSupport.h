/*
 * Lets browser command handlers run against a world that belongs to one test. The fixture points
 * its UI state at a fresh temporary directory, and services() hands the handlers that world's
 * store, model and catalog together with the process-wide EditorSession. Handler effects are then
 * read back through storedEdit(), the refresh counter and the list of recorded openings.
 * services() dereferences world.model, so a model has to exist before it is called.
 */
#pragma once
// The browser and project handlers' tests: a catalog, UI state store and browser model of the
// test's own, the application's editing session for its edit clipboard, and the opening of editor
// documents recorded instead of done.
#include "commands/handlers/BrowserCommands.h"

#include "app/UIStateNames.h"
#include "session/EditorSession.h"

#include "../catalog/BrowserTestSupport.h"
#include "CommandsTestSupport.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lumivant::test {

using commands::BrowserServices;
namespace fs = std::filesystem;

inline EditSettings editWithExposure(float exposure) {
    EditSettings edit;
    edit.lum_raw.tone.exposure.value = exposure;
    return edit;
}

// An absent edit gives -100, so a comparison fails with a readable number instead of dereferencing
// an empty optional.
inline float exposureOf(const std::optional<EditSettings>& edit) { return edit ? edit->lum_raw.tone.exposure.value : -100.0f; }

class BrowserHandlersTest : public ::testing::Test, WithCommandsApplication {
protected:
    BrowserHandlersTest() {
        // The session outlives each fixture, so edits copied by an earlier test would still be
        // there to paste.
        EditorSession::instance().clearCopiedEdits();
        world.ui().browser.directory.current = dir.string();
        world.ui().browser.directory.foldersMode = folder_modes::all;
    }

    struct Opened {
        std::vector<std::string> paths;
        std::string projectId;
        std::vector<std::string> projectEntryIds;
        bool operator==(const Opened&) const = default;
    };

    // Both callbacks capture this, so the returned services must not be used after the fixture is
    // gone.
    BrowserServices services() {
        return BrowserServices{world.store, *world.model, world.catalog, EditorSession::instance(),
                               [this] { ++commandRefreshes; },
                               [this](const std::vector<std::string>& paths, const std::string& project,
                                      const std::vector<std::string>& entries) {
                                   opened.push_back({paths, project, entries});
                               }};
    }

    fs::path image(const std::string& name) { return makeFile(dir / name); }

    std::string entryOf(const fs::path& path) { return world.catalog.getOrCreateEntryId(path.string()); }

    // Unlike entryOf(), this looks the path up without creating an entry; an uncatalogued image
    // gives nullopt.
    std::optional<EditSettings> storedEdit(const fs::path& path) {
        const std::optional<CatalogEntry> entry = world.catalog.findEntryByPath(path.string());
        return entry ? world.catalog.loadEntryEdit(entry->entryId) : std::nullopt;
    }

    // A project of the given images, shown by the browser (left panel as given).
    std::vector<std::string> showProject(const std::vector<fs::path>& images, const std::string& function) {
        projectId = world.catalog.createProject("Trip");
        std::vector<std::string> entryIds;
        for (const fs::path& path : images) {
            entryIds.push_back(entryOf(path));
        }
        const std::vector<std::string> entries = world.catalog.addEntriesToProject(projectId, entryIds, false);
        // The shown panel is the caller's choice, while the saved one is set to projects whatever
        // was passed.
        world.ui().browser.panels.function = function;
        world.ui().browser.panels.functionSaved = panels::functionProjects;
        world.ui().browser.projects.selectedId = projectId;
        // Made last, after the project is filled and selected in the UI state.
        world.makeModel();
        return entries;
    }

    fs::path dir = makeTempDir("lumivant-browser-commands");
    BrowserWorld world;
    std::string projectId;
    int commandRefreshes = 0;
    std::vector<Opened> opened;
};

} // namespace lumivant::test
