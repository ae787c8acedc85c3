#pragma once
// What the tests of the browser's organiser tools and side panels share: the application's own
// settings (the test's private data home), browser model, catalog and command registry, connected
// as start-up connects them, over a generated folder of raster, raw and other files.
#include "app/ServiceConnections.h"
#include "app/Settings.h"
#include "app/UIStateStore.h"
#include "catalog/BrowserModel.h"
#include "ui/Tool.h"

#include "UiTestSupport.h"
#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace lumivant::test {

namespace fs = std::filesystem;

inline UIState& ui() { return UIStateStore::instance().uiState(); }
inline BrowserModel& model() { return BrowserModel::instance(); }

// The listed folder: three raster and two raw files, in an order by name that differs from their
// order by time, and a text file the browser ignores.
struct Fixture {
    const char* name;
    int ageHours;
};
constexpr Fixture kFiles[] = {{"a.jpg", 3}, {"b.png", 1}, {"c.tif", 5}, {"d.dng", 2}, {"e.cr2", 4}, {"notes.txt", 0}};

inline fs::path makeFolder() {
    const fs::path folder = makeTempDir("organiser-tools") / "photos";
    fs::create_directories(folder);
    for (const Fixture& f : kFiles) {
        std::ofstream(folder / f.name) << "not an image";
        fs::last_write_time(folder / f.name, fs::file_time_type::clock::now() - std::chrono::hours(f.ageHours));
    }
    return folder;
}

inline std::vector<std::string> listedNames() {
    std::vector<std::string> names;
    for (const std::string& path : model().visibleItems()) names.push_back(fs::path(path).filename().string());
    return names;
}

// What a fresh settings object reads from settings.json for the tool; empty when absent.
inline std::optional<bool> storedOnDisk(const std::string& name) {
    Settings fromDisk;
    fromDisk.load();
    const auto& open = fromDisk.ui.editor.tools.open;
    if (const auto found = open.find(name); found != open.end()) return found->second;
    return std::nullopt;
}

// Calls back during each publication with the state it carries.
struct PublicationProbe {
    PublicationProbe()
        : subscription(UIStateStore::instance().uiStateSubject().subscribe([this](const UIState& state) {
              ++count;
              filterChanged = state.filterChanged;
          })) {}
    int count = 0;
    bool filterChanged = false;
    rx::Disposable subscription;
};

// A combo entry chosen as its popup does for a user.
inline void activate(QComboBox& box, int index) {
    box.setCurrentIndex(index);
    emit box.activated(index);
}

// Near the left edge: a check box stretched over the column takes presses on its box and text only.
inline void click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(std::min(8, button->width() / 2), button->height() / 2));
    QApplication::processEvents();
}

// Tools built and initialised as their panel does, stacked without gaps in a column of the side
// panels' width; shown once filled.
struct ToolColumn {
    ToolColumn() : layout(new QVBoxLayout(&column)) {
        column.setFixedWidth(250);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    template <typename ToolType>
    ToolType* add(StylingCode styling) {
        auto* tool = new ToolType(styling);
        tool->init();
        layout->addWidget(tool);
        return tool;
    }
    void show() {
        layout->addStretch();
        column.show();
        QApplication::processEvents();
    }
    QWidget column;
    QVBoxLayout* layout;
};

// One tool alone in a shown column.
template <typename ToolType>
struct Shown {
    explicit Shown(StylingCode styling) : tool(column.add<ToolType>(styling)) { column.show(); }
    ToolColumn column;
    ToolType* tool;
};

class OrganiserTools : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        styledApplication();
        folder = new fs::path(makeFolder());
        Settings::instance().settingsLoaded = true; // no first-start favourites
        ui().browser.directory.current = folder->string();
        ui().browser.panels.function = panels::functionFolders;
        connectServices();
        UIStateStore::instance().ready = true;
        model(); // fills the folder mode and sort mode, lists once
    }

    void SetUp() override {
        UIState::Browser& browser = ui().browser;
        browser.directory.current = folder->string();
        browser.directory.favorites.clear();
        browser.directory.foldersMode = folder_modes::all;
        browser.filter = UIState::Browser::Filter{};
        browser.sorting.mode = sort_modes::nameAsc;
        ui().workspace = workspaces::browser;
        ui().editor.panels.function = panels::functionPresets;
        ui().editor.tools.open.clear();
        model().reload();
    }

    static inline fs::path* folder = nullptr;
};

} // namespace lumivant::test
