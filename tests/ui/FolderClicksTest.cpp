// Clicks in the folder tree of the real main window on the tests' private Xvfb, with the program's
// services connected as start-up connects them: after each click the clicked folder stays chosen,
// its parents open and its row on screen, and the Files tool counts the folder the browser shows.
#include "ui/MainWindow.h"

#include "app/Settings.h"
#include "app/UIStateStore.h"
#include "catalog/DirTreeEntry.h"
#include "catalog/DirTreeLabels.h"
#include "catalog/DirTreeView.h"
#include "ui/BrowserStatusBar.h"
#include "ui/organiser/DirBrowserPanel.h"
#include "ui/organiser/FiltersTool.h"
#include "ui/organiser/FunctionPanel_Browser.h"
#include "ui/widgets/ScrollArea.h"
#include "ui/workspaces/BrowserWorkspace.h"

#include "MainWindowXApplication.h"
#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using namespace lumivant;

// The program's private Xvfb and application come from WorkspacesTest.cpp's environment.

namespace {

constexpr int kWaitMs = 20000;

void touch(const fs::path& file) { std::ofstream(file) << "x"; }

std::string numbered(const char* prefix, int n, const char* suffix = "") {
    return QStringLiteral("%1%2%3").arg(QLatin1String(prefix)).arg(n).arg(QLatin1String(suffix)).toStdString();
}

// <output>/folder_clicks: forty folders a..., then "deep" with four more levels below it; each
// folder of the chain holds as many JPEGs as its depth and one raw file fewer; "deep/l2/l3/l4/l5"
// has a sibling "l5b" with seven JPEGs.
fs::path folderFixture() {
    const fs::path root = test::outputDir("folder_clicks") / "tree";
    fs::remove_all(root);
    for (int i = 0; i < 40; ++i) {
        fs::create_directories(root / numbered("a", 10 + i) / "inner");
    }
    fs::path level = root / "deep";
    for (int depth = 1; depth <= 5; ++depth) {
        fs::create_directories(level);
        for (int n = 0; n < depth; ++n) touch(level / numbered("img", n, ".jpg"));
        for (int n = 1; n < depth; ++n) touch(level / numbered("raw", n, ".dng"));
        if (depth < 5) level /= numbered("l", depth + 1);
    }
    const fs::path sibling = level.parent_path() / "l5b";
    fs::create_directories(sibling);
    for (int n = 0; n < 7; ++n) touch(sibling / numbered("img", n, ".jpg"));
    return root;
}

class FolderClicks : public ::testing::Test {
protected:
    void SetUp() override {
        UIState& ui = UIStateStore::instance().uiState();
        saved_ = ui;
        ui.workspace = workspaces::browser;
        ui.window = UIState::Window{0, 0, 1200, 800, 0};
        ui.browser.panels.function = panels::functionFolders;
        ui.browser.panels.statusBar = true;
        ui.browser.directory.foldersMode = folder_modes::all;
        window = std::make_unique<MainWindow>();
        window->initialize();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->complete(); }, kWaitMs));
        // After the browser model's first-start defaults: the fixture is the folder shown.
        ui.browser.directory.current = fixture.string();
        UIStateStore::instance().publish();
        auto* panel = qobject_cast<DirBrowserPanel*>(
            window->browserWorkspace()->functionPanel()->panels().at(panels::functionFolders));
        ASSERT_NE(panel, nullptr);
        tree = panel->dirTree();
        files = panel->filtersTool();
        ASSERT_TRUE(QTest::qWaitFor([&] { return tree->isBuilt() && !tree->isBusy() && tree->selectedEntry(); }, kWaitMs));
    }
    void TearDown() override {
        window.reset();
        UIState& ui = UIStateStore::instance().uiState();
        ui.workspace = saved_.workspace;
        ui.browser.panels = saved_.browser.panels;
        ui.browser.directory = saved_.browser.directory;
    }

    DirTreeEntry* row(const fs::path& path) const {
        for (DirTreeEntry* entry : tree->rows()) {
            if (entry->path() == path.string()) return entry;
        }
        return nullptr;
    }
    // Whether the row lies wholly inside the visible part of the tree.
    bool inView(const QWidget* entry) const {
        const QWidget* viewport = tree->scrollArea()->viewport();
        const int top = entry->mapTo(viewport, QPoint(0, 0)).y();
        return top >= 0 && top + entry->height() <= viewport->height();
    }
    // Turns the mouse wheel over the tree until the row is in view, as a user finds a row.
    void scrollTo(const QWidget* entry) {
        QWidget* viewport = tree->scrollArea()->viewport();
        for (int turns = 0; turns < 200 && !inView(entry); ++turns) {
            const bool down = entry->mapTo(viewport, QPoint(0, 0)).y() > 0;
            const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
            QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, down ? -120 : 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &wheel);
        }
        ASSERT_TRUE(inView(entry));
    }
    // A click as the user makes it, once the target is on the screen where the click lands: rows
    // are shown and laid out after a listing. What the tree and the window do after the click
    // (listings, delayed selection and scrolling, the status bar's refresh) is waited for by what
    // the test expects.
    void click(QWidget* target) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return target->isVisible() && !tree->isBusy(); }, kWaitMs));
        scrollTo(target->parentWidget());
        if (HasFatalFailure()) return;
        const auto at = [&] { return target->mapTo(window.get(), QPoint(4, target->height() / 2)); };
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::widgetAt(window->mapToGlobal(at())) == target; }, kWaitMs))
            << "the click would land elsewhere";
        // Through the window system, as the platform hands a click over.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at());
    }
    // Opens the row by its opener (which also chooses it) and waits for its rows.
    void open(const fs::path& folder) {
        DirTreeEntry* entry = row(folder);
        ASSERT_NE(entry, nullptr) << folder;
        click(entry->opener());
        ASSERT_TRUE(QTest::qWaitFor([&] { return row(folder) && row(folder)->isOpen(); }, kWaitMs)) << folder;
    }
    // The chosen folder: selected, every folder above it open, its row inside the visible part of
    // the tree; the browser, its status bar and the Files tool on that folder.
    bool isChosen(const fs::path& folder, int jpegs, int raws) const {
        const DirTreeEntry* selected = tree->selectedEntry();
        if (tree->isBusy() || UIStateStore::instance().uiState().browser.directory.current != folder.string() ||
            selected == nullptr || selected->path() != folder.string() || !inView(selected)) {
            return false;
        }
        for (fs::path up = folder.parent_path(); up != up.parent_path(); up = up.parent_path()) {
            if (row(up) == nullptr || !row(up)->isOpen()) return false;
        }
        return files->imagesCheck->text().toStdString() == "JPG, TIFF, PNG (" + std::to_string(jpegs) + ")" &&
               files->rawCheck->text().toStdString() == "Raw (" + std::to_string(raws) + ")";
    }
    void expectChosen(const fs::path& folder, int jpegs, int raws) {
        SCOPED_TRACE(folder.string());
        // Waited for as a whole; each part is then told on its own when the wait ran out.
        (void)QTest::qWaitFor([&] { return isChosen(folder, jpegs, raws); }, kWaitMs);
        EXPECT_EQ(UIStateStore::instance().uiState().browser.directory.current, folder.string());
        DirTreeEntry* selected = tree->selectedEntry();
        ASSERT_NE(selected, nullptr);
        EXPECT_EQ(selected->path(), folder.string());
        for (fs::path up = folder.parent_path(); up != up.parent_path(); up = up.parent_path()) {
            ASSERT_NE(row(up), nullptr) << up;
            EXPECT_TRUE(row(up)->isOpen()) << up;
        }
        EXPECT_TRUE(inView(selected)) << "the row is in view";
        EXPECT_EQ(files->imagesCheck->text().toStdString(), "JPG, TIFF, PNG (" + std::to_string(jpegs) + ")");
        EXPECT_EQ(files->rawCheck->text().toStdString(), "Raw (" + std::to_string(raws) + ")");
        EXPECT_EQ(files->ratingChecks[0]->text().toStdString(), "No Rating (" + std::to_string(jpegs + raws) + ")");
        const QString status =
            jpegs + raws == 0 ? QStringLiteral("No items") : QStringLiteral("%1 items total (0 MB)").arg(jpegs + raws);
        const QLabel* shown = window->browserWorkspace()->statusBar()->findChildren<QLabel*>().at(0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown->text() == status; }, kWaitMs)) << shown->text().toStdString();
    }

    fs::path fixture = folderFixture();
    std::unique_ptr<MainWindow> window;
    DirTreeView* tree = nullptr;
    FiltersTool* files = nullptr;

private:
    UIState saved_;
};

TEST_F(FolderClicks, TheClickedFolderStaysChosenOpenAndInViewAndTheFilesToolCountsIt) {
    expectChosen(fixture, 0, 0);
    // Down the chain by the openers, five levels below the fixture.
    const fs::path deep = fixture / "deep";
    const fs::path l2 = deep / "l2", l3 = l2 / "l3", l4 = l3 / "l4", l5 = l4 / "l5";
    for (const fs::path& folder : {deep, l2, l3, l4}) {
        open(folder);
    }
    ASSERT_NE(row(l5), nullptr);
    click(row(l5)->nameLabel());
    expectChosen(l5, 5, 4);
    // Its sibling, then back up.
    ASSERT_NE(row(l4 / "l5b"), nullptr);
    click(row(l4 / "l5b")->nameLabel());
    expectChosen(l4 / "l5b", 7, 0);
    ASSERT_NE(row(l2), nullptr);
    click(row(l2)->nameLabel());
    expectChosen(l2, 2, 1);
    ASSERT_NE(row(l5), nullptr) << "going up closes nothing";
    click(row(l5)->nameLabel());
    expectChosen(l5, 5, 4);
    // A double click on a name chooses the folder and closes it.
    scrollTo(row(l3));
    const QPoint at = row(l3)->nameLabel()->mapTo(window.get(), QPoint(4, 8));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::widgetAt(window->mapToGlobal(at)) == row(l3)->nameLabel(); },
                                kWaitMs));
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !row(l3)->isOpen(); }, kWaitMs));
    expectChosen(l3, 3, 2);
}

} // namespace
