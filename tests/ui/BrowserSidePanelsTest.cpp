// The browser's left column and its folder and project panels under the offscreen platform, over
// the application's own settings, browser model, catalog and command registry: which panel and
// which folder list each published state shows, sizes, the order of the panels' items.
#include "ui/organiser/DirBrowserPanel.h"
#include "ui/organiser/FiltersTool.h"
#include "ui/organiser/FolderListTool.h"
#include "ui/organiser/FunctionPanel_Browser.h"
#include "ui/organiser/ProjectPanel.h"
#include "ui/organiser/ProjectTool.h"

#include "catalog/DirTreeView.h"
#include "ui/lists/FavDirListView.h"
#include "ui/lists/ProjectListView.h"
#include "ui/widgets/ButtonRowSwitch.h"

#include "OrganiserTestSupport.h"

#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace lumivant;
using namespace lumivant::test;

namespace {

using BrowserSidePanels = OrganiserTools;

// The column in a shown window of its own.
struct ShownColumn {
    // The panel is a child of the window, so destroying the window deletes it; the raw pointer
    // below owns nothing and must not be deleted by a test.
    ShownColumn() {
        window.resize(250, 700);
        panel = new FunctionPanel_Browser(&window);
        // No layout is set on the window here, so the column is given its size by hand; resizing
        // the window alone would not pass it on.
        panel->resize(250, 700);
        window.show();
        QApplication::processEvents();
    }
    QWidget window;
    FunctionPanel_Browser* panel;

    // Looked up by name on each call, so a test sees the panel registered at that moment; at()
    // throws when the name is missing instead of handing back a null widget.
    QWidget* folders() const { return panel->panels().at(panels::functionFolders); }
    QWidget* projects() const { return panel->panels().at(panels::functionProjects); }
};

TEST_F(BrowserSidePanels, TheFunctionNameChoosesThePanel) {
    ShownColumn column;
    ASSERT_EQ(column.panel->panels().size(), 2u);
    EXPECT_EQ(column.panel->panels().begin()->first, "Function Folders") << "ordered by name";
    EXPECT_NE(qobject_cast<DirBrowserPanel*>(column.folders()), nullptr);
    EXPECT_NE(qobject_cast<ProjectPanel*>(column.projects()), nullptr);
    EXPECT_EQ(column.folders()->parentWidget(), column.panel);
    EXPECT_TRUE(column.folders()->isVisible() && column.projects()->isVisible()) << "both until the first publication";

    // The rows run in order on one column, each starting from what the previous one left. An empty
    // name hides the whole column, an unknown name keeps the column but shows neither panel, and
    // the first row comes back at the end to prove that a hidden column and panel can return.
    const struct {
        const char* function;
        bool column, folders, projects;
    } cases[] = {
        {"Function Folders", true, true, false},
        {"", false, false, false},
        {"Function Projects", true, false, true},
        {"Function Elsewhere", true, false, false},
        {"Function Folders", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        ui().browser.panels.function = c.function;
        UIStateStore::instance().publish();
        EXPECT_EQ(column.panel->isVisible(), c.column);
        // isVisible() would be false for both panels whenever the column is hidden, whatever their
        // own flags say. isVisibleTo() leaves the column's own state out, so the row with the
        // empty name checks that the panels themselves were hidden.
        EXPECT_EQ(column.folders()->isVisibleTo(column.panel), c.folders);
        EXPECT_EQ(column.projects()->isVisibleTo(column.panel), c.projects);
    }

    // A second panel under a taken name: the first stays.
    auto* other = new QWidget;
    // The refused widget still becomes a child of the column, which therefore deletes it; the test
    // has nothing to free.
    column.panel->addPanel(panels::functionFolders, other);
    EXPECT_NE(column.folders(), other);
    EXPECT_EQ(other->parentWidget(), column.panel);
    EXPECT_EQ(column.panel->panels().size(), 2u);
}

TEST_F(BrowserSidePanels, EveryPanelTakesTheColumnSizeShownOrHidden) {
    ShownColumn column;
    UIStateStore::instance().publish(); // the folder panel
    // Both numbers differ from the 250 by 700 the column started with, so a panel that kept its
    // old size fails in either direction.
    column.panel->resize(260, 540);
    QApplication::processEvents();
    EXPECT_EQ(column.folders()->size(), QSize(260, 540));
    EXPECT_EQ(column.projects()->size(), QSize(260, 540)) << "the hidden one too";
    EXPECT_EQ(column.folders()->pos(), QPoint(0, 0));

    ui().browser.panels.function = panels::functionProjects;
    UIStateStore::instance().publish();
    QApplication::processEvents();
    // Nothing was resized since the check above: the size must have been set while the panel was
    // hidden and must survive the switch.
    EXPECT_EQ(column.projects()->size(), QSize(260, 540)) << "already right when shown";
    EXPECT_EQ(column.projects()->pos(), QPoint(0, 0));
}

// The items of a panel's box: widgets, or the height of a fixed spacing as a negative number.
std::vector<std::pair<QWidget*, int>> boxItems(QWidget& panel) {
    std::vector<std::pair<QWidget*, int>> items;
    auto* box = qobject_cast<QVBoxLayout*>(panel.layout());
    // A panel whose layout is missing or is not a vertical box gives an empty list, which then
    // fails the caller's comparison instead of crashing.
    for (int i = 0; box && i < box->count(); ++i) {
        QLayoutItem* item = box->itemAt(i);
        // widget() is null for a spacing and spacerItem() is null for a widget, so a widget comes
        // out as {widget, 0} and a spacing of 3 as {nullptr, 3}.
        items.emplace_back(item->widget(), item->spacerItem() ? item->spacerItem()->sizeHint().height() : 0);
    }
    return items;
}

void expectPanelBox(QWidget& panel) {
    auto* box = qobject_cast<QVBoxLayout*>(panel.layout());
    // A fatal assertion leaves only this helper, not the test that called it; it is here to
    // protect the dereferences below.
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->sizeConstraint(), QLayout::SetMaximumSize);
    EXPECT_EQ(box->alignment(), Qt::AlignTop);
    // With neither spacing nor margins in the box, gaps between the tools can come only from
    // spacing items, which boxItems lists.
    EXPECT_EQ(box->spacing(), 0);
    EXPECT_EQ(box->contentsMargins(), QMargins());
}

TEST_F(BrowserSidePanels, TheFolderPanelStacksItsToolsOverTheListOfTheMode) {
    // Set before the panel is built and not published, so the two visibility checks below can pass
    // only if the constructor reads the mode itself.
    ui().browser.directory.foldersMode = folder_modes::favorites;
    QWidget window;
    auto* panel = new DirBrowserPanel(&window);
    window.resize(250, 700);
    window.show();
    QApplication::processEvents();
    EXPECT_FALSE(panel->dirTree()->isVisible()) << "the mode is applied at construction";
    EXPECT_TRUE(panel->favorites()->isVisible());

    expectPanelBox(*panel);
    using Item = std::pair<QWidget*, int>;
    // Order matters: the tree and the favourites are neighbours in the box, and a hidden widget
    // takes no room there, so whichever is shown starts at the same height.
    EXPECT_EQ(boxItems(*panel), (std::vector<Item>{{panel->filtersTool(), 0},
                                                    {panel->folderListTool(), 0},
                                                    {nullptr, 3},
                                                    {panel->dirTree(), 0},
                                                    {panel->favorites(), 0},
                                                    {nullptr, 3}}));
    EXPECT_EQ(panel->filtersTool()->property("position").toString(), "top");
    EXPECT_EQ(panel->folderListTool()->property("position").toString(), "bottom");
    EXPECT_EQ(panel->filtersTool()->bodyLayout()->count(), 13) << "initialised";
    EXPECT_NE(panel->folderListTool()->modeSwitch, nullptr);

    // The mode strings are spelled out instead of taken from folder_modes, so the values
    // themselves are pinned. An empty mode shows neither list.
    const struct {
        const char* mode;
        bool tree, favorites;
    } cases[] = {{"folders_mode_all", true, false}, {"folders_mode_favorites", false, true}, {"", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ui().browser.directory.foldersMode = c.mode;
        UIStateStore::instance().publish();
        EXPECT_EQ(panel->dirTree()->isVisible(), c.tree);
        EXPECT_EQ(panel->favorites()->isVisible(), c.favorites);
    }

    // "Favorites" in the folder tool swaps the tree for the favourites in place; the tools stay.
    ui().browser.directory.foldersMode = folder_modes::all;
    UIStateStore::instance().publish();
    // Showing the tree only posts a layout request; the geometry read next is settled once the
    // events have run.
    QApplication::processEvents();
    const QRect filters = panel->filtersTool()->geometry();
    const QRect folders = panel->folderListTool()->geometry();
    const int listTop = panel->dirTree()->y();
    // The test neither sets the mode nor publishes after this click, so the change of state and of
    // list must come from the tool. The button's value, "fav_folders", is not the string stored in
    // the state.
    click(panel->folderListTool()->modeSwitch->buttonForValue("fav_folders"));
    QApplication::processEvents();
    EXPECT_EQ(ui().browser.directory.foldersMode, "folders_mode_favorites");
    EXPECT_FALSE(panel->dirTree()->isVisible());
    EXPECT_TRUE(panel->favorites()->isVisible());
    EXPECT_EQ(panel->favorites()->y(), listTop);
    EXPECT_EQ(panel->filtersTool()->geometry(), filters);
    EXPECT_EQ(panel->folderListTool()->geometry(), folders);
}

TEST_F(BrowserSidePanels, TheProjectPanelHoldsItsHeaderOverTheProjectList) {
    QWidget window;
    auto* panel = new ProjectPanel(&window);
    window.resize(250, 500);
    window.show();
    QApplication::processEvents();
    expectPanelBox(*panel);
    using Item = std::pair<QWidget*, int>;
    // Unlike the folder panel, this box holds no spacing items: the list follows the header
    // directly.
    EXPECT_EQ(boxItems(*panel),
              (std::vector<Item>{{panel->projectTool(), 0}, {panel->projectList(), 0}}));
    EXPECT_EQ(panel->projectTool()->property("position").toString(), "single");
    // The window is already shown, so a false result here comes from the tool hiding its body and
    // not from an unshown parent.
    EXPECT_FALSE(panel->projectTool()->body()->isVisible()) << "initialised: the header alone";
    EXPECT_EQ(panel->projectList()->parentWidget(), panel);
}

} // namespace
