// The favourite-folder and project lists over the real UI state store, browser model and catalog
// of the private data home: cells made only for changes, the selection following the current
// folder and the selected project, clicks that publish, the project edit command of a double
// click, names shown as written, and the cells' menus.
#include "ui/lists/FavDirItem.h"
#include "ui/lists/FavDirListView.h"
#include "ui/lists/ProjectItem.h"
#include "ui/lists/ProjectListView.h"

#include "app/UIStateStore.h"
#include "catalog/BrowserModel.h"
#include "catalog/CatalogRepository.h"
#include "session/EditorSession.h"

#include "CellTestSupport.h"
#include "ListsTestSupport.h"
#include "SessionTestSupport.h"
#include "support/ConsoleCapture.h"

#include <QFontMetrics>
#include <QLabel>
#include <QTest>

#include <filesystem>
#include <memory>

using namespace lumivant;
using namespace lumivant::test;

namespace fs = std::filesystem;

namespace {

UIState& ui() { return UIStateStore::instance().uiState(); }

// Counts UIState publications while it lives.
class Publications {
public:
    Publications()
        : subscription_(
              UIStateStore::instance().uiStateSubject().subscribe([this](const UIState& s) { seen.push_back(s); })) {}
    std::vector<UIState> seen;

private:
    rx::Disposable subscription_;
};

// Tags read as markup would draw narrower than the text written out.
bool showsTagsAsWritten(const QLabel& label, const QString& text) {
    return label.text() == text && label.sizeHint().width() >= QFontMetrics(label.font()).horizontalAdvance(text);
}

class OrganiserListsTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        // The catalog is the process's: the projects an earlier test made would be listed too.
        for (const ProjectSummary& project : testCatalog().listProjects()) {
            ASSERT_TRUE(testCatalog().deleteProject(project.id)) << project.name;
        }
        window = std::make_unique<QWidget>();
        window->resize(250, 400);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        window.reset();
        ui().browser.directory.favorites.clear();
        ui().browser.projects.selectedId.clear();
        SessionTest::TearDown();
    }

    std::string makeFolder(const std::string& name) {
        const fs::path path = folder() / name;
        fs::create_directories(path);
        return path.string();
    }

    template <class List> List* showList() {
        auto* list = new List(window.get());
        list->setGeometry(0, 0, 250, 400);
        list->show();
        return list;
    }

    std::unique_ptr<QWidget> window;
};

// Two favourites with the second current: both listed by name and path, the second selected.
// A click makes the first current and publishes; choosing a folder elsewhere moves the highlight;
// an unchanged favourites list keeps its cells; adding one keeps the others.
TEST_F(OrganiserListsTest, FavouritesFollowTheCurrentFolder) {
    const std::string first = makeFolder("first"), second = makeFolder("second"), third = makeFolder("third");
    ui().browser.directory.favorites = {first, second};
    ui().browser.directory.current = second;
    auto* list = showList<FavDirListView>();
    EXPECT_TRUE(list->items().empty()) << "filled only by a publication";
    UIStateStore::instance().publish();
    ASSERT_EQ(list->items().size(), 2u);
    EXPECT_EQ(list->objectName(), "FavDirListView");
    const auto cell = [&](std::size_t i) { return qobject_cast<FavDirItem*>(list->items().at(i)); };
    EXPECT_EQ(cell(0)->geometry(), QRect(0, 0, 250, 50));
    EXPECT_EQ(cell(1)->geometry(), QRect(0, 52, 250, 50));
    EXPECT_EQ(cell(0)->nameLabel().text(), "first");
    EXPECT_EQ(cell(0)->pathLabel().text().toStdString(), first);
    EXPECT_FALSE(cell(0)->isSelected());
    EXPECT_TRUE(cell(1)->isSelected());

    Publications published;
    QTest::mouseClick(cell(0), Qt::LeftButton);
    EXPECT_EQ(ui().browser.directory.current, first);
    ASSERT_EQ(published.seen.size(), 1u);
    EXPECT_EQ(published.seen[0].browser.directory.current, first);
    EXPECT_TRUE(cell(0)->isSelected());
    EXPECT_FALSE(cell(1)->isSelected());

    const std::vector<BaseListItem*> before = list->items();
    const struct {
        const char* name;
        std::string current;
        int selected; // -1: none
    } chosen[] = {{"a favourite chosen in the tree", second, 1}, {"another folder", third, -1}, {"back", first, 0}};
    for (const auto& c : chosen) {
        SCOPED_TRACE(c.name);
        ui().browser.directory.current = c.current;
        ui().dirChosen = true;
        UIStateStore::instance().publish();
        EXPECT_EQ(list->items(), before) << "new cells for unchanged favourites";
        EXPECT_EQ(list->firstSelectedIndex(), c.selected);
    }

    ui().browser.directory.favorites = {first, third, second};
    UIStateStore::instance().publish();
    ASSERT_EQ(list->items().size(), 3u);
    EXPECT_EQ(list->items()[0], before[0]);
    EXPECT_EQ(list->items()[2], before[1]);
    EXPECT_EQ(list->firstSelectedIndex(), 0);
}

// A favourite removed from disk stays listed; clicking it makes it the current folder, which the
// browser cannot list (logged, nothing shown). A folder named with tags shows them, in the path
// and in the tooltip too.
TEST_F(OrganiserListsTest, AVanishedOrOddlyNamedFavouriteIsStillShown) {
    const std::string gone = makeFolder("gone"), tagged = makeFolder("<b>F");
    writeTestJpeg(gone, "picture.jpg");
    ui().browser.directory.favorites = {gone, tagged};
    ui().browser.directory.current = tagged;
    auto* list = showList<FavDirListView>();
    UIStateStore::instance().publish();
    ASSERT_EQ(list->items().size(), 2u);
    auto* taggedCell = qobject_cast<FavDirItem*>(list->items()[1]);
    EXPECT_TRUE(showsTagsAsWritten(taggedCell->nameLabel(), "<b>F"));
    EXPECT_TRUE(showsTagsAsWritten(taggedCell->pathLabel(), QString::fromStdString(tagged)));
    EXPECT_TRUE(taggedCell->nameLabel().toolTip().contains("&lt;b&gt;F"))
        << taggedCell->nameLabel().toolTip().toStdString();

    fs::remove_all(gone);
    UIStateStore::instance().publish();
    ASSERT_EQ(list->items().size(), 2u);
    ConsoleCapture console;
    QTest::mouseClick(list->items()[0], Qt::LeftButton);
    EXPECT_EQ(ui().browser.directory.current, gone);
    BrowserModel::instance().reload();
    EXPECT_TRUE(BrowserModel::instance().visibleItems().empty());
    EXPECT_NE(console.text().find("The current folder cannot be listed: " + gone), std::string::npos) << console.text();
}

// The favourite's menu acts on its folder: "Remove from Favorites" removes that one.
TEST_F(OrganiserListsTest, TheFavouriteMenuActsOnItsFolder) {
    const std::string first = makeFolder("first"), second = makeFolder("second");
    ui().browser.directory.favorites = {first, second};
    ui().browser.directory.current = first;
    ui().browser.directory.foldersMode = folder_modes::favorites; // where the favourites list shows
    auto* list = showList<FavDirListView>();
    UIStateStore::instance().publish(); // the commands' states follow
    ASSERT_EQ(list->items().size(), 2u);
    const std::vector<MenuEntrySeen> menu = rightClickMenu(*list->items()[1], "Remove from Favorites");
    ASSERT_EQ(menu.size(), 3u);
    EXPECT_EQ(menu[1].text, "Remove from Favorites");
    pumpFor(std::chrono::milliseconds(30));
    EXPECT_EQ(ui().browser.directory.favorites, std::vector<std::string>{first});
    ASSERT_EQ(list->items().size(), 1u);
    EXPECT_TRUE(list->items()[0]->isSelected());
}

// Projects of 0, 1 and 12 images, filled 100 ms after the list is made; a rename replaces only
// that cell; a click selects and publishes without rebuilding; a later publication with another
// selected project moves the selection without new cells.
TEST_F(OrganiserListsTest, ProjectsShowTheirCountsAndFollowTheSelection) {
    const std::string empty = testCatalog().createProject("Alpha");
    const std::string one = testCatalog().createProject("Beta");
    const std::string twelve = testCatalog().createProject("Gamma");
    std::vector<std::string> entries;
    for (int i = 0; i < 12; ++i)
        entries.push_back(testCatalog().getOrCreateEntryId((folder() / ("p" + std::to_string(i) + ".jpg")).string()));
    ASSERT_EQ(testCatalog().addEntriesToProject(one, {entries[0]}, false).size(), 1u);
    ASSERT_EQ(testCatalog().addEntriesToProject(twelve, entries, false).size(), 12u);
    ui().browser.projects.selectedId = one;

    auto* list = showList<ProjectListView>();
    EXPECT_EQ(list->objectName(), "ProjectListView");
    EXPECT_TRUE(list->items().empty());
    ASSERT_TRUE(pumpUntil([&] { return list->items().size() == 3; }, std::chrono::seconds(2)));
    const auto cell = [&](std::size_t i) { return qobject_cast<ProjectItem*>(list->items().at(i)); };
    const char* counts[] = {"Empty project", "1 Image", "12 Images"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(cell(i)->countLabel().text().toStdString(), counts[i]);
        EXPECT_EQ(cell(i)->geometry(), QRect(0, 58 * static_cast<int>(i), 250, 56));
    }
    EXPECT_EQ(cell(0)->nameLabel().text(), "Alpha");
    EXPECT_EQ(list->firstSelectedIndex(), 1);

    const std::vector<BaseListItem*> before = list->items();
    ASSERT_TRUE(testCatalog().renameProject(twelve, "Gamma renamed"));
    UIStateStore::instance().publish();
    EXPECT_EQ(list->items()[0], before[0]);
    EXPECT_EQ(list->items()[1], before[1]);
    EXPECT_NE(list->items()[2], before[2]);
    EXPECT_EQ(cell(2)->nameLabel().text(), "Gamma renamed");
    EXPECT_EQ(cell(2)->countLabel().text(), "12 Images");

    // The click's own publication does not rebuild: a rename made meanwhile shows only later.
    ASSERT_TRUE(testCatalog().renameProject(empty, "Alpha renamed"));
    Publications published;
    const std::vector<BaseListItem*> clicked = list->items();
    QTest::mouseClick(cell(2), Qt::LeftButton);
    ASSERT_EQ(published.seen.size(), 1u);
    EXPECT_TRUE(published.seen[0].projectChosen);
    EXPECT_EQ(published.seen[0].browser.projects.selectedId, twelve);
    EXPECT_FALSE(ui().projectChosen) << "the request is cleared after the publication";
    EXPECT_EQ(list->items(), clicked);
    EXPECT_EQ(list->firstSelectedIndex(), 2);

    ui().browser.projects.selectedId = empty;
    UIStateStore::instance().publish();
    EXPECT_EQ(cell(0)->nameLabel().text(), "Alpha renamed");
    EXPECT_EQ(list->items()[1], clicked[1]);
    EXPECT_EQ(list->items()[2], clicked[2]);
    EXPECT_EQ(list->firstSelectedIndex(), 0) << "the selection follows the selected project";
}

// A double click runs the project edit command for its project (the editor opens the project's
// image); the right click opens the project menu for it. Names are shown as written.
TEST_F(OrganiserListsTest, AProjectCellEditsAndNamesItsProject) {
    const std::string image = writeTestJpeg(folder(), "in-project.jpg");
    const std::string project = testCatalog().createProject("<b>P</b>");
    ASSERT_EQ(testCatalog().addEntriesToProject(project, {testCatalog().getOrCreateEntryId(image)}, false).size(), 1u);
    auto* list = showList<ProjectListView>();
    ASSERT_TRUE(pumpUntil([&] { return list->items().size() == 1; }, std::chrono::seconds(2)));
    auto* cell = qobject_cast<ProjectItem*>(list->items()[0]);
    EXPECT_TRUE(showsTagsAsWritten(cell->nameLabel(), "<b>P</b>"));

    const std::vector<MenuEntrySeen> menu = rightClickMenu(*cell);
    ASSERT_FALSE(menu.empty());
    for (const MenuEntrySeen& entry : menu) {
        SCOPED_TRACE(entry.text);
        EXPECT_EQ(entry.args.project, project);
    }

    doubleClick(cell);
    EXPECT_TRUE(cell->isSelected()) << "the first press selects";
    EXPECT_EQ(ui().browser.projects.selectedId, project);
    ASSERT_TRUE(pumpUntil([] { return EditorSession::instance().documentCount() == 1; }, std::chrono::seconds(20)));
    EXPECT_EQ(EditorSession::instance().projectId(), project);
    EXPECT_EQ(EditorSession::instance().documents()[0].path, image);
    ui().workspace = workspaces::browser;
}

} // namespace
