// The browser's organiser tools (files and folders) and the header-only project and snapshot tools,
// driven as a user would under the offscreen platform, over the application's own settings (the
// test's private data home), browser model, catalog and command registry, connected as start-up
// connects them. The browser lists a generated folder of raster, raw and other files.
#include "ui/organiser/FiltersTool.h"
#include "ui/organiser/FolderListTool.h"
#include "ui/organiser/ProjectTool.h"
#include "ui/organiser/SnapshotsTool.h"
#include "ui/organiser/SortingTool.h"

#include "app/Paths.h"
#include "ui/CommandHandlerLinks.h"
#include "ui/ToolHeader.h"
#include "ui/widgets/ButtonRowSwitch.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/IconButton.h"

#include "OrganiserTestSupport.h"
#include "support/ConsoleCapture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace lumivant;
using namespace lumivant::test;
namespace fs = std::filesystem;

namespace {

// Checks the files tool in two stages. Up to the publish call the labels are those from
// construction, without counts; afterwards the same boxes carry counts and check marks taken from
// the state. SetUp empties the stored open map, which is why the body starts out visible.
TEST_F(OrganiserTools, FiltersToolIsBuiltInItsOrderAndFilledByThePublication) {
    Shown<FiltersTool> shown(StylingCode::Top);
    FiltersTool& tool = *shown.tool;
    EXPECT_EQ(tool.header()->titleLabel->text(), "Files");
    EXPECT_FALSE(tool.header()->resetButton->isVisible());
    EXPECT_FALSE(tool.header()->onOffSwitch->isVisible());
    EXPECT_EQ(tool.toolName(), "Filters Tool");
    EXPECT_TRUE(tool.body()->isVisible()) << "a name that is not stored counts as expanded";
    EXPECT_TRUE(tool.body()->isEnabled());

    QStringList labels;
    for (int i = 0; i < tool.sortCombo->count(); ++i) labels << tool.sortCombo->itemText(i);
    EXPECT_EQ(labels, QStringList({"By Name A-Z", "By Name Z-A", "Newer First", "Older First", "By Rating 0-5",
                                   "By Rating 5-0"}));
    // The entries carry no data of their own, so a sort mode is told by its position in the box.
    // That makes the order of the labels above part of the contract: the sort test picks "Older
    // First" simply as index 3.
    EXPECT_TRUE(tool.sortCombo->itemData(0).isNull());

    // Top to bottom: combo, 12 px, two boxes, 2 px, separator, 4 px, six rating boxes.
    QVBoxLayout& body = *tool.bodyLayout();
    // An assertion rather than an expectation, because itemAt returns null past the end and the
    // lines below dereference its result. The sum is 1 combo, 3 spacers, 2 type boxes, 1 separator
    // and 6 rating boxes.
    ASSERT_EQ(body.count(), 13);
    EXPECT_EQ(body.itemAt(0)->widget(), tool.sortCombo);
    EXPECT_EQ(body.itemAt(1)->spacerItem()->sizeHint().height(), 12);
    EXPECT_EQ(body.itemAt(2)->widget(), tool.imagesCheck);
    EXPECT_EQ(body.itemAt(3)->widget(), tool.rawCheck);
    EXPECT_EQ(body.itemAt(4)->spacerItem()->sizeHint().height(), 2);
    EXPECT_EQ(body.itemAt(5)->widget()->objectName(), "separator");
    EXPECT_EQ(body.itemAt(6)->spacerItem()->sizeHint().height(), 4);
    const char* const fresh[] = {"No Rating", "★", "★★", "★★★", "★★★★", "★★★★★"};
    for (int r = 0; r < 6; ++r) {
        // Rating r sits at layout position 7 + r, after the seven items checked above, so "No
        // Rating" is item 7 and five stars is item 12.
        EXPECT_EQ(body.itemAt(7 + r)->widget(), tool.ratingChecks[std::size_t(r)]);
        EXPECT_EQ(tool.ratingChecks[std::size_t(r)]->text(), QString::fromUtf8(fresh[r])) << "no count before a publication";
    }
    EXPECT_EQ(tool.imagesCheck->text(), "");

    // The numbers below follow from the generated folder: a.jpg, b.png and c.tif are the 3 raster
    // files, d.dng and e.cr2 the 2 raw ones, and notes.txt is not counted. None has a rating, so
    // all 5 fall under "No Rating" and five stars stays at 0.
    UIStateStore::instance().publish();
    EXPECT_EQ(tool.imagesCheck->text(), "JPG, TIFF, PNG (3)");
    EXPECT_EQ(tool.rawCheck->text(), "Raw (2)");
    EXPECT_EQ(tool.ratingChecks[0]->text(), "No Rating (5)");
    EXPECT_EQ(tool.ratingChecks[5]->text(), QString::fromUtf8("★★★★★ (0)"));
    EXPECT_TRUE(tool.imagesCheck->isChecked());
    EXPECT_TRUE(tool.ratingChecks[3]->isChecked());
}

// The tool must not refresh from the publication its own click causes, yet must refresh from
// others. A filter value is changed directly in the state, so a stale box tells the two cases
// apart.
TEST_F(OrganiserTools, AFilterClickWritesReloadsAndPublishesWithoutRefreshingItself) {
    Shown<FiltersTool> shown(StylingCode::Top);
    FiltersTool& tool = *shown.tool;
    UIStateStore::instance().publish();
    ASSERT_TRUE(tool.rawCheck->isChecked());

    // Changed behind the tool's back (no file has five stars): a refresh would show it.
    ui().browser.filter.showRating[5] = false;
    // Created after the first publication, so that its count covers the click alone.
    PublicationProbe probe;
    click(tool.rawCheck);
    EXPECT_FALSE(ui().browser.filter.showRaw);
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"a.jpg", "b.png", "c.tif"})) << "listed again without raw files";
    EXPECT_EQ(probe.count, 1);
    EXPECT_TRUE(probe.filterChanged) << "the tool's own publication is marked";
    // The probe copied the mark while the publication was running; this reads the live state after
    // the click has returned. A mark left standing would make the tool skip the next refresh,
    // which is checked further down.
    EXPECT_FALSE(ui().filterChanged) << "and the mark lasts one publication";
    EXPECT_TRUE(tool.ratingChecks[5]->isChecked()) << "no refresh for its own publication";
    EXPECT_TRUE(tool.imagesCheck->isChecked());
    EXPECT_EQ(tool.rawCheck->text(), "Raw (2)") << "counts ignore the filters";

    UIStateStore::instance().publish();
    EXPECT_FALSE(tool.ratingChecks[5]->isChecked()) << "another publication refreshes";
    EXPECT_FALSE(tool.rawCheck->isChecked());
    EXPECT_FALSE(probe.filterChanged);

    // A rating box: unchecking "No Rating" hides every unrated file; the counts stay.
    ui().browser.filter = UIState::Browser::Filter{};
    // Assigning the filter changes neither the boxes nor the list. This publication brings the
    // boxes in line with the fresh filter, and the click that follows lists the folder again.
    UIStateStore::instance().publish();
    click(tool.ratingChecks[0]);
    EXPECT_FALSE(ui().browser.filter.showRating[0]);
    EXPECT_TRUE(listedNames().empty());
    EXPECT_EQ(tool.ratingChecks[0]->text(), "No Rating (5)");
    // Checking the box again brings back five files, not three: the filter reset above also turned
    // raw files on again, and this click lists with it.
    click(tool.ratingChecks[0]);
    EXPECT_EQ(listedNames().size(), 5u);
}

// Follows a sort mode from the box to the state and the list, then through the settings file into
// a newly built tool, and finally shows how an unknown mode falls back.
TEST_F(OrganiserTools, TheSortChoiceIsWrittenAndTheStoredOrderIsShownAtEveryRefresh) {
    Shown<FiltersTool> shown(StylingCode::Top);
    FiltersTool& tool = *shown.tool;
    PublicationProbe probe;
    // Index 3 is "Older First", stored under the key ending in "time_des". With ages of 5, 4, 3, 2
    // and 1 hours the list must run c.tif, e.cr2, a.jpg, d.dng, b.png, which differs from the
    // order by name.
    activate(*tool.sortCombo, 3);
    EXPECT_EQ(ui().browser.sorting.mode, "sorting_mode_time_des");
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"c.tif", "e.cr2", "a.jpg", "d.dng", "b.png"})) << "older first";
    EXPECT_TRUE(probe.filterChanged);

    // A stored order survives a restart and is what the box shows.
    ui().browser.sorting.mode = sort_modes::ratingAsc;
    Settings::instance().saveAll();
    // Cleared between saving and loading, so the value asserted below can only have come from the
    // file and not from what memory still held.
    ui().browser.sorting.mode.clear();
    Settings::instance().load();
    ASSERT_EQ(ui().browser.sorting.mode, "sorting_mode_rating_asc");
    Shown<FiltersTool> restarted(StylingCode::Top);
    // A new tool does not select the stored order while it is being built; the box takes it from
    // the first publication it receives.
    UIStateStore::instance().publish();
    EXPECT_EQ(restarted.tool->sortCombo->currentText(), "By Rating 0-5");

    // A key that is none of the six: the first entry, over a list in name order.
    ui().browser.sorting.mode = "sorting_mode_size_asc";
    // The list and the box learn of the new mode separately: reload sorts the files, and the
    // publication moves the box to its entry.
    model().reload();
    UIStateStore::instance().publish();
    EXPECT_EQ(restarted.tool->sortCombo->currentIndex(), 0);
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"a.jpg", "b.png", "c.tif", "d.dng", "e.cr2"}));
}

// Rating counts have a second way into the tool besides publications. The probe's count of zero
// proves that the new label texts did not arrive through an ordinary refresh.
TEST_F(OrganiserTools, ARatingCommandUpdatesTheCountsThroughTheStatisticsStream) {
    Shown<FiltersTool> shown(StylingCode::Top);
    FiltersTool& tool = *shown.tool;
    UIStateStore::instance().publish();
    ASSERT_EQ(tool.ratingChecks[4]->text(), QString::fromUtf8("★★★★ (0)"));
    PublicationProbe probe;
    links::setRating(4, (*folder / "d.dng").string());
    EXPECT_EQ(probe.count, 0) << "no publication: the statistics stream alone";
    EXPECT_EQ(tool.ratingChecks[4]->text(), QString::fromUtf8("★★★★ (1)"));
    // The rated file moves from one count to the other: 5 unrated files become 4 while four stars
    // goes from 0 to 1, so the sum stays at 5.
    EXPECT_EQ(tool.ratingChecks[0]->text(), "No Rating (4)");
    // Also puts the file back among the unrated ones. The folder is made once for the suite and
    // SetUp does not reset ratings, so a rating left here would upset the tests that expect five
    // unrated files.
    links::setRating(0, (*folder / "d.dng").string());
    EXPECT_EQ(tool.ratingChecks[4]->text(), QString::fromUtf8("★★★★ (0)"));
}

// Walks the heart button and the mode switch through both folder modes. The heart changes the
// favourites in the all-folders mode, while in the favourites mode an add is turned down.
TEST_F(OrganiserTools, FolderToolSwitchesTheModeAndKeepsTheFavourites) {
    Shown<FolderListTool> shown(StylingCode::Bottom);
    FolderListTool& tool = *shown.tool;
    ToolHeader& header = *tool.header();
    EXPECT_EQ(header.titleLabel->text(), "Folders");
    EXPECT_FALSE(header.resetButton->isVisible());
    EXPECT_FALSE(header.onOffSwitch->isVisible());
    EXPECT_EQ(tool.favoriteButton->property("iconId").toString(), "likeButton");
    EXPECT_TRUE(tool.favoriteButton->property("iconButton22").toBool());
    EXPECT_TRUE(tool.favoriteButton->isCheckable());
    EXPECT_EQ(tool.favoriteButton->toolTip(), "Add/Remove selected folder to Favorites");
    EXPECT_GT(tool.favoriteButton->x(), header.titleLabel->geometry().right());
    EXPECT_GT(tool.favoriteButton->x(), header.width() / 2) << "with the buttons at the right edge";
    EXPECT_EQ(tool.modeSwitch->width(), 200);
    EXPECT_EQ(tool.modeSwitch->buttonForValue("all_folders")->text(), "All Folders");
    EXPECT_EQ(tool.modeSwitch->buttonForValue("fav_folders")->text(), "Favorites");
    // The switch holds no value until the state reaches it, so an empty string here and
    // "all_folders" after the publication show that the value comes from the state and is not a
    // built-in default.
    EXPECT_EQ(tool.modeSwitch->value(), "") << "nothing selected before a publication";

    UIStateStore::instance().publish();
    EXPECT_EQ(tool.modeSwitch->value(), "all_folders");
    EXPECT_FALSE(tool.favoriteButton->isChecked());

    // The heart adds the current folder, and removes it again.
    click(tool.favoriteButton);
    EXPECT_EQ(ui().browser.directory.favorites, std::vector<std::string>{folder->string()});
    EXPECT_TRUE(tool.favoriteButton->isChecked());
    click(tool.favoriteButton);
    EXPECT_TRUE(ui().browser.directory.favorites.empty());
    EXPECT_FALSE(tool.favoriteButton->isChecked());

    // "Favorites": written, listed, published; the switch follows.
    PublicationProbe probe;
    click(tool.modeSwitch->buttonForValue("fav_folders"));
    EXPECT_EQ(ui().browser.directory.foldersMode, "folders_mode_favorites");
    EXPECT_EQ(probe.count, 1);
    // The count of one above proves that the probe's callback ran, so this false was read from the
    // publication and is not just the probe's initial value. Unlike a filter click, a mode change
    // goes out unmarked.
    EXPECT_FALSE(probe.filterChanged);
    EXPECT_EQ(tool.modeSwitch->value(), "fav_folders");

    // There an add is refused: logged, nothing added, the heart stays checked until the next publication.
    std::string out;
    {
        test::ConsoleCapture console;
        click(tool.favoriteButton);
        out = console.text();
    }
    EXPECT_NE(out.find("Cannot add directory to favorites: not in all folders mode"), std::string::npos) << out;
    EXPECT_TRUE(ui().browser.directory.favorites.empty());
    // A checkable button flips itself on the click, before any command decides. The refused add
    // publishes nothing, so the button keeps that check until the publication below sets it from
    // the favourites, which are still empty.
    EXPECT_TRUE(tool.favoriteButton->isChecked());
    UIStateStore::instance().publish();
    EXPECT_FALSE(tool.favoriteButton->isChecked());

    click(tool.modeSwitch->buttonForValue("all_folders"));
    EXPECT_EQ(ui().browser.directory.foldersMode, "folders_mode_all");
    EXPECT_EQ(tool.modeSwitch->value(), "all_folders");
}

// Covers the open map in both directions: stored values decide how a new tool starts, and a header
// click writes its value to disk at once. Clearing the map before each load stands in for a
// restart.
TEST_F(OrganiserTools, TheExpandedStateIsSavedAtOnceUnderTheToolNameAndReadAfterARestart) {
    // A stored map that holds the folder tool's name but not the files tool's.
    ui().editor.tools.open = {{"Folder List Tool", false}};
    Settings::instance().saveAll();
    ui().editor.tools.open.clear();
    Settings::instance().load();
    {
        Shown<FiltersTool> files(StylingCode::Top);
        Shown<FolderListTool> folders(StylingCode::Bottom);
        EXPECT_TRUE(files.tool->body()->isVisible()) << "a name the map does not hold counts as expanded";
        EXPECT_FALSE(folders.tool->body()->isVisible());
        EXPECT_EQ(folders.tool->header()->property("expanded").toString(), "false");

        ToolHeader& header = *files.tool->header();
        QTest::mouseClick(&header, Qt::LeftButton, {}, QPoint(header.width() / 3, header.height() / 2));
        EXPECT_FALSE(files.tool->body()->isVisible());
        // Read through a separate settings object that loads the file itself, so a value changed
        // only in memory would not pass.
        EXPECT_EQ(storedOnDisk("Filters Tool"), std::optional<bool>(false)) << "on disk before any shutdown";
    }
    // The click left false in memory as well. Emptying the map first makes the collapsed tool
    // below evidence of what the file holds.
    ui().editor.tools.open.clear();
    Settings::instance().load();
    Shown<FiltersTool> restarted(StylingCode::Top);
    EXPECT_FALSE(restarted.tool->body()->isVisible());

    // With a file where the settings folder belongs the click still collapses, and the failure is logged.
    const fs::path settingsFolder = fs::path(paths::settingsFile()).parent_path();
    const fs::path aside = settingsFolder.string() + "-aside";
    // Moving the folder away keeps its contents, and a plain file under its name makes any write
    // beneath that path fail.
    fs::rename(settingsFolder, aside);
    std::ofstream(settingsFolder) << "not a folder";
    std::string out;
    {
        test::ConsoleCapture console;
        ToolHeader& header = *restarted.tool->header();
        QTest::mouseClick(&header, Qt::LeftButton, {}, QPoint(header.width() / 3, header.height() / 2));
        out = console.text();
    }
    // The blocking file has to go first, because a folder cannot be renamed onto an existing file.
    // Both steps come before the checks, so the settings folder is back in place whatever they
    // find.
    fs::remove(settingsFolder);
    fs::rename(aside, settingsFolder);
    // The stored false had left this tool collapsed, so the click opens it. The new state takes
    // effect on screen although saving it failed.
    EXPECT_TRUE(restarted.tool->body()->isVisible());
    EXPECT_EQ(restarted.tool->header()->property("expanded").toString(), "true");
    EXPECT_NE(out.find("*ERROR* [Settings] Settings saving error"), std::string::npos) << out;
}

// The tool is never shown here and is driven through its slots alone, so init is called by hand
// instead of through a column.
TEST_F(OrganiserTools, SortingToolSlotsWriteListAndPublishUnmarked) {
    SortingTool tool(StylingCode::Single);
    tool.init();
    PublicationProbe probe;
    // The slot is called by name, and invokeMethod returns false when no slot matches the name and
    // argument type; hence the assertion. Index 1 stands for names from Z to A.
    ASSERT_TRUE(QMetaObject::invokeMethod(&tool, "handleSortModeChange", Q_ARG(int, 1)));
    EXPECT_EQ(ui().browser.sorting.mode, "sorting_mode_name_des");
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"e.cr2", "d.dng", "c.tif", "b.png", "a.jpg"}));
    EXPECT_EQ(probe.count, 1);
    EXPECT_FALSE(probe.filterChanged);

    // The ascending slot lists again with what the state holds.
    ui().browser.filter.showRaster = false;
    ASSERT_TRUE(QMetaObject::invokeMethod(&tool, "handleAscending"));
    EXPECT_EQ(ui().browser.sorting.mode, "sorting_mode_name_des");
    // The two raw files remain, still in descending order. The slot picked up the changed raster
    // filter by listing again but left the sort mode alone.
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"e.cr2", "d.dng"}));
    EXPECT_EQ(probe.count, 2);
}

// Both tools consist of a header without a body to open, so one table of expected values serves
// them. The second half checks which workspace enables their buttons and what hides the snapshots
// header.
TEST_F(OrganiserTools, ProjectAndSnapshotHeadersRunTheirCommandsInTheirWorkspaces) {
    ToolColumn column;
    auto* projects = column.add<ProjectTool>(StylingCode::Single);
    auto* snapshots = column.add<SnapshotsTool>(StylingCode::Single);
    column.show();

    const struct {
        Tool* tool;
        IconButton* add;
        IconButton* remove;
        const char* title;
        const char* addTip;
        const char* removeTip;
        const char* workspace;
    } cases[] = {
        {projects, projects->addButton, projects->deleteButton, "Projects", "Add Project", "Delete Project",
         workspaces::browser},
        {snapshots, snapshots->addButton, snapshots->deleteButton, "Snapshots", "Add Snapshot (Ctrl+S)",
         "Delete selected Snapshot", workspaces::editor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ToolHeader& header = *c.tool->header();
        EXPECT_EQ(header.titleLabel->text(), c.title);
        EXPECT_FALSE(header.resetButton->isVisible());
        EXPECT_FALSE(header.onOffSwitch->isVisible());
        // isHidden is true only for a widget hidden itself, whereas isVisible is also false when a
        // parent is hidden. The arrow must be hidden in its own right, since there is nothing to
        // expand.
        EXPECT_TRUE(header.arrowLabel->isHidden());
        EXPECT_FALSE(c.tool->body()->isVisible()) << "the header alone";
        EXPECT_EQ(c.tool->body()->width(), 250);
        EXPECT_EQ(c.tool->bodyLayout()->contentsMargins(), QMargins());
        EXPECT_EQ(c.add->property("iconId").toString(), "addButton");
        EXPECT_EQ(c.remove->property("iconId").toString(), "deleteButton");
        EXPECT_LT(c.add->x(), c.remove->x()) << "add left of delete";
        EXPECT_GT(c.add->x(), header.titleLabel->geometry().right());
        EXPECT_EQ(c.add->toolTip(), c.addTip);
        EXPECT_EQ(c.remove->toolTip(), c.removeTip);

        // A header click stores nothing.
        QTest::mouseClick(&header, Qt::LeftButton, {}, QPoint(header.width() / 3, header.height() / 2));
        EXPECT_FALSE(c.tool->body()->isVisible());
        EXPECT_FALSE(storedOnDisk(c.tool->toolName()).has_value());
        EXPECT_EQ(Settings::instance().ui.editor.tools.open.count(c.tool->toolName()), 0u);
    }

    for (const char* workspace : {workspaces::browser, workspaces::editor}) {
        ui().workspace = workspace;
        UIStateStore::instance().publish();
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.title) + " in " + workspace);
            // Compared as a string, since two character pointers would be compared by address. In
            // the browser workspace this is true for the projects row and false for the snapshots
            // row, and in the editor the other way round.
            const bool enabled = std::string(workspace) == c.workspace;
            EXPECT_EQ(c.add->isEnabled(), enabled);
            EXPECT_EQ(c.remove->isEnabled(), enabled);
        }
    }

    // An empty editor function panel hides the snapshots header; a named one shows it again.
    ui().editor.panels.function.clear();
    UIStateStore::instance().publish();
    EXPECT_FALSE(snapshots->isVisible());
    // The projects header does not depend on the editor's function panel, so clearing that value
    // leaves it on screen.
    EXPECT_TRUE(projects->isVisible());
    ui().editor.panels.function = panels::functionSnapshots;
    UIStateStore::instance().publish();
    EXPECT_TRUE(snapshots->isVisible());
}

// Renders both tools stacked and samples single pixels, so the colours come from the painted
// result and not from the style sheet's text.
TEST_F(OrganiserTools, TheSheetPaintsTheFilesToolOverTheFoldersTool) {
    ToolColumn tools;
    // More height than the two tools take; the stretch added by show() absorbs the rest and keeps
    // them together at the top.
    tools.column.setFixedHeight(560);
    auto* files = tools.add<FiltersTool>(StylingCode::Top);
    auto* folders = tools.add<FolderListTool>(StylingCode::Bottom);
    tools.show();
    UIStateStore::instance().publish();
    QApplication::processEvents();
    QWidget& column = tools.column;

    const QImage picture = test::rendered(column);
    picture.save(QString::fromStdString((test::outputDir("organiser-tools") / "files-over-folders.png").string()));
    EXPECT_EQ(files->property("position").toString(), "top");
    EXPECT_EQ(folders->property("position").toString(), "bottom");
    for (Tool* tool : {static_cast<Tool*>(files), static_cast<Tool*>(folders)}) {
        SCOPED_TRACE(tool->toolName());
        // Four pixels right of the title and three below the header's top edge, where the bare
        // header background is painted. A point on the title could hit a letter. The body is
        // sampled close to its right edge for the same reason.
        const QPoint inHeader = tool->header()->mapTo(&column, QPoint(tool->header()->titleLabel->geometry().right() + 4, 3));
        const QPoint inBody = tool->body()->mapTo(&column, QPoint(tool->body()->width() - 3, 3));
        EXPECT_EQ(QColor(picture.pixel(inHeader)), QColor(55, 55, 55));
        EXPECT_EQ(QColor(picture.pixel(inBody)), QColor(42, 42, 42));
        EXPECT_EQ(tool->header()->titleLabel->palette().color(QPalette::WindowText), QColor(226, 226, 226));
        EXPECT_EQ(tool->header()->titleLabel->font().pixelSize(), 14);
    }
    // The header colour is 55, so finding 28 in the outermost pixel means the corner is cut away
    // there. The folders tool's first pixel is compared with 55 for the opposite result.
    EXPECT_EQ(QColor(picture.pixel(0, 0)), QColor(28, 28, 28)) << "the top tool's rounded corner shows the underlay";
    const QPoint folderCorner = folders->mapTo(&column, QPoint(0, 0));
    EXPECT_EQ(QColor(picture.pixel(folderCorner)), QColor(55, 55, 55)) << "the lower tool's top corners are square";

    // A header colour that matches none of those checked above. Finding it in the second rendering
    // proves that the header takes its background from the sheet and not from a colour fixed in
    // code.
    const QString sheet = test::sheetWithToolHeaderBackground(QStringLiteral("rgb(1, 2, 3)"));
    ASSERT_FALSE(sheet.isEmpty());
    column.setStyleSheet(sheet);
    QApplication::processEvents();
    // Worked out anew, because applying another sheet can lay the widgets out again and move the
    // title.
    const QPoint inHeader = files->header()->mapTo(&column, QPoint(files->header()->titleLabel->geometry().right() + 4, 3));
    EXPECT_EQ(QColor(test::rendered(column).pixel(inHeader)), QColor(1, 2, 3));
}

} // namespace
