// The editor's snapshot list over the real catalog, editing session, command registry and render
// state on the device: newest first, a new snapshot joining at the front with the other cells kept,
// a click applying its snapshot, other edits deselecting and forgetting the selected id, no catalog
// query while hidden, the thumbnail size and the reset request building every cell again, and an
// image without a catalog entry.
#include "ui/lists/SnapshotList.h"

#include "catalog/CatalogDatabase.h"
#include "catalog/CatalogManager.h"
#include "catalog/CatalogRepository.h"
#include "commands/CommandKeys.h"
#include "profiles/CoreAssetsManager.h"
#include "state/presets/PresetEntry.h"
#include "ui/EditorStatusBar.h"
#include "ui/lists/SnapshotItem.h"

#include "CellTestSupport.h"
#include "EditorListsTestSupport.h"
#include "ListsTestSupport.h"
#include "MetaObjectTable.h"
#include "SessionTestSupport.h"
#include "support/DialogWatcher.h"

#include <QLabel>
#include <QPointer>
#include <QTest>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

using namespace lumivant;
using namespace lumivant::test;

namespace {

UIState& ui() { return UIStateStore::instance().uiState(); }
void publish() { UIStateStore::instance().publish(); }

// Counts the snapshot listings that run on the catalog's connection while it lives.
class SnapshotListingCounter {
public:
    SnapshotListingCounter() : handle_(testCatalog().manager().database()->handle()) {
        sqlite3_trace_v2(handle_, SQLITE_TRACE_STMT, &SnapshotListingCounter::traced, this);
    }
    ~SnapshotListingCounter() { sqlite3_trace_v2(handle_, 0, nullptr, nullptr); }
    int count() const { return count_.load(); }

private:
    static int traced(unsigned, void* context, void*, void* text) {
        const std::string sql = static_cast<const char*>(text);
        if (sql.find("FROM snapshots") != std::string::npos && sql.find("WHERE entry_id") != std::string::npos)
            ++static_cast<SnapshotListingCounter*>(context)->count_;
        return 0;
    }
    sqlite3* handle_;
    std::atomic<int> count_{0};
};

// Counts the UI state's publications while it lives.
struct PublicationCounter {
    int count = 0;
    rx::Disposable subscription = UIStateStore::instance().uiStateSubject().subscribe([this](const UIState&) { ++count; });
};

class SnapshotListTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        ui().workspace = workspaces::editor;
        ui().editor.panels.function = panels::functionSnapshots;
        ui().editor.tools.largeThumbnails = false;
        ui().editor.selection.snapshotId.clear();
        window = openCellWindow(QSize(520, 700), [this](QWidget& parent) {
            list = new SnapshotList(BaseListView::Vertical, &parent);
            list->setGeometry(0, 0, 520, 700);
        });
    }
    void TearDown() override {
        closeCellWindow(window);
        ui().workspace = workspaces::browser;
        SessionTest::TearDown();
    }

    // An image (opened as the only document) with `count` snapshots; their ids newest first once
    // the list shows them.
    std::vector<std::string> imageWithSnapshots(const std::string& name, int count) {
        const std::string path = writeTestJpeg(folder(), name);
        const std::vector<std::string> ids = snapshotsOf(path, count);
        session().openImages({path}, "");
        EXPECT_TRUE(pumpUntil([&] { return cellIds() == ids; }));
        return ids;
    }

    // `count` snapshots of the image made a minute apart, the last one newest; their ids newest first.
    static std::vector<std::string> snapshotsOf(const std::string& path, int count) {
        const std::string entry = testCatalog().getOrCreateEntryId(path);
        std::vector<std::string> ids;
        for (int i = 0; i < count; ++i) {
            const std::string id =
                testCatalog().createSnapshot(entry, "Snapshot " + std::to_string(i), exposed(-1.0f + 0.5f * float(i)));
            EXPECT_FALSE(id.empty());
            CatalogDatabase& database = *testCatalog().manager().database();
            std::unique_lock lock(database.lock);
            EXPECT_TRUE(database.exec("UPDATE snapshots SET created_at = created_at - " +
                                      std::to_string(60 * (count - i)) + " WHERE id = '" + id + "'"));
            ids.insert(ids.begin(), id);
        }
        return ids;
    }

    std::vector<std::string> cellIds() const {
        std::vector<std::string> ids;
        for (const BaseListItem* cell : list->items()) ids.push_back(cell->identifier());
        return ids;
    }

    int snapshotLoads() const {
        return static_cast<int>(
            std::count_if(published.begin(), published.end(), [](const EditSettings& e) { return e.from_snapshot; }));
    }

    std::unique_ptr<QWidget> window;
    SnapshotList* list = nullptr;
};

// Three cells newest first at 123 x 146 with 4-px gaps; "Add Snapshot" puts a selected cell at the
// front and keeps the other three cells themselves.
TEST_F(SnapshotListTest, ShowsTheImagesSnapshotsNewestFirstAndANewOneJoinsAtTheFront) {
    EXPECT_EQ(list->objectName(), "SnapshotList");
    EXPECT_TRUE(list->items().empty()) << "no cell before the first publication or document";
    const std::vector<std::string> ids = imageWithSnapshots("three.jpg", 3);
    EXPECT_EQ(list->itemSize(), QSize(123, 146));
    EXPECT_EQ(list->spacing(), QSize(4, 4));
    EXPECT_EQ(list->items()[1]->pos(), QPoint(127, 0));
    for (const BaseListItem* cell : list->items()) {
        EXPECT_EQ(cell->size(), QSize(123, 146));
        EXPECT_FALSE(cell->isSelected());
    }
    const std::vector<QPointer<BaseListItem>> before(list->items().begin(), list->items().end());

    runCommand(ck::editor::tools::AddSnapshot);
    ASSERT_TRUE(pumpUntil([&] { return list->items().size() == 4; }));
    const std::string added = ui().editor.selection.snapshotId;
    ASSERT_FALSE(added.empty());
    EXPECT_EQ(cellIds(), (std::vector<std::string>{added, ids[0], ids[1], ids[2]}));
    EXPECT_TRUE(list->items()[0]->isSelected());
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(list->items()[i + 1], before[i].data()) << "cell " << i << " was built again";
        EXPECT_FALSE(list->items()[i + 1]->isSelected());
    }
}

// A click stores the id unpublished and applies the snapshot through its command; the cell stays
// selected through the load. A double click applies once. Any other edit deselects and forgets the
// id, so "Delete selected Snapshot" then deletes nothing.
TEST_F(SnapshotListTest, AClickAppliesItsSnapshotAndOtherEditsDeselect) {
    const std::vector<std::string> ids = imageWithSnapshots("click.jpg", 3);
    PublicationCounter probe;
    QTest::mouseClick(list->items()[1], Qt::LeftButton);
    EXPECT_EQ(ui().editor.selection.snapshotId, ids[1]);
    EXPECT_EQ(probe.count, 0) << "the click published the UI state";
    ASSERT_TRUE(pumpUntil([&] { return snapshotLoads() == 1; }));
    pumpFor(std::chrono::milliseconds(30));
    EXPECT_FLOAT_EQ(current().editSettings.state.input.camera.exposure.compensation, -0.5f);
    EXPECT_EQ(list->firstSelectedIndex(), 1) << "the load deselected its cell";
    EXPECT_EQ(ui().editor.selection.snapshotId, ids[1]);
    // As drawn: the selected cell's ground (beside its date) is the highlight, the others' the panel.
    const QImage shot = keepScreenshot(*window, "snapshot_list_selected");
    const auto ground = [&](std::size_t cell) { return QColor(shot.pixel(list->items()[cell]->pos() + QPoint(2, 128))); };
    EXPECT_NE(ground(1), ground(0));
    EXPECT_EQ(ground(2), ground(0));

    doubleClick(list->items()[2]);
    ASSERT_TRUE(pumpUntil([&] { return snapshotLoads() >= 2; }));
    pumpFor(std::chrono::milliseconds(60));
    EXPECT_EQ(snapshotLoads(), 2) << "a double click applies once";
    EXPECT_EQ(list->firstSelectedIndex(), 2);
    EXPECT_FLOAT_EQ(current().editSettings.state.input.camera.exposure.compensation, -1.0f);

    // A slider of a tool.
    State moved = current().editSettings.state;
    moved.input.camera.exposure.compensation = 0.25f;
    session().setState(moved, true, true);
    EXPECT_EQ(list->firstSelectedIndex(), -1);
    EXPECT_EQ(ui().editor.selection.snapshotId, "");
    {
        DialogWatcher yes(QStringLiteral("Yes"));
        runCommand(ck::editor::tools::DeleteSnapshot_Selected);
        ASSERT_EQ(yes.seen().size(), 1u);
    }
    pumpFor(std::chrono::milliseconds(30));
    EXPECT_EQ(testCatalog().listSnapshots(testCatalog().findEntryByPath(current().path)->entryId).size(), 3u);
    EXPECT_EQ(cellIds(), ids);
    EXPECT_EQ(list->firstSelectedIndex(), -1) << "a publication selected a cell again";
}

// The status bar names the film of the edit a snapshot brings, not the one before it: a click
// publishes no UI state, and the bar kept the caption of the look applied before.
TEST_F(SnapshotListTest, AfterASnapshotTheStatusBarNamesItsFilm) {
    const std::string filmId = CoreAssetsManager::defaultFilmProfileId();
    const QString caption = QString::fromStdString(CoreAssetsManager::instance().filmCaptionById(filmId));
    ASSERT_FALSE(caption.isEmpty()) << "the built-in profile set knows the default film";
    const std::string path = writeTestJpeg(folder(), "film.jpg");
    EditSettings filmOff = exposed(0.5f);
    filmOff.state.film.enabled = false;
    testCatalog().createSnapshot(testCatalog().getOrCreateEntryId(path), "no film", filmOff);
    session().openImages({path}, "");
    ASSERT_TRUE(pumpUntil([&] { return list->items().size() == 1; }));
    settleWithPresetThumbnails(); // their publication would refresh the bar after the click
    const struct StatusBarSwitch {
        bool kept = std::exchange(ui().editor.panels.statusBar, true);
        ~StatusBarSwitch() { ui().editor.panels.statusBar = kept; }
    } statusBarOn;
    EditorStatusBar bar;
    bar.show();
    const auto filmShown = [&] { return bar.findChildren<QLabel*>().last()->text(); };

    PresetEntry look;
    look.path = "/presets/film.lvpreset";
    look.state = exposed(0.0f).state;
    look.state.film.enabled = true;
    look.state.film.profile.id = filmId;
    session().applyPreset(look);
    publish(); // as the presets list does with its selection
    ASSERT_TRUE(pumpUntil([&] { return filmShown() == caption; })) << filmShown().toStdString();

    // Told by the edit itself: a later publication of the UI state (the presets' thumbnails make
    // one) must not be what brings the bar up to date.
    PublicationCounter publications;
    int publishedBefore = -1;
    QTest::mouseClick(list->items()[0], Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return snapshotLoads() == 1; }));
    EXPECT_TRUE(pumpUntil(
        [&] {
            if (!filmShown().isEmpty()) return false;
            publishedBefore = publications.count;
            return true;
        },
        std::chrono::seconds(60)))
        << filmShown().toStdString();
    EXPECT_EQ(publishedBefore, 0) << "the bar kept the look's film until an unrelated publication";
}

// While hidden (the presets panel is shown) no publication or document switch lists the catalog's
// snapshots; shown again, the next publication brings the list up to date.
TEST_F(SnapshotListTest, AHiddenListQueriesNothing) {
    const std::vector<std::string> ids = imageWithSnapshots("hidden.jpg", 2);
    list->hide();
    SnapshotListingCounter listings;
    testCatalog().createSnapshot(testCatalog().findEntryByPath(current().path)->entryId, "while hidden", exposed(0.5f));
    publish();
    session().publishCurrentIndex();
    pumpFor(std::chrono::milliseconds(60));
    EXPECT_EQ(listings.count(), 0);
    EXPECT_EQ(cellIds(), ids);

    list->show();
    publish();
    ASSERT_TRUE(pumpUntil([&] { return list->items().size() == 3; }));
    EXPECT_GE(listings.count(), 1);
}

// Switching on large thumbnails builds every cell again at 250 x 270, reset request or not; a
// reset request alone builds every cell again too.
TEST_F(SnapshotListTest, TheThumbnailSizeAndTheResetRequestBuildEveryCellAgain) {
    imageWithSnapshots("sizes.jpg", 3);
    const struct {
        const char* name;
        bool large;
        bool reset;
        QSize cell;
        QPoint third;
    } steps[] = {
        {"large thumbnails", true, false, {250, 270}, {0, 274}},
        {"reset request", true, true, {250, 270}, {0, 274}},
        {"small thumbnails", false, false, {123, 146}, {254, 0}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        const std::vector<QPointer<BaseListItem>> before(list->items().begin(), list->items().end());
        ui().editor.tools.largeThumbnails = s.large;
        ui().editor.resetSnapshotList = s.reset;
        publish();
        ASSERT_TRUE(pumpUntil([&] { return list->items().size() == 3 && list->items()[0] != before[0].data(); },
                              std::chrono::seconds(30)));
        // Dropped cells are deleted a slice at a time on later turns; every one of them must go.
        EXPECT_TRUE(pumpUntil([&] {
            return std::ranges::all_of(before, [](const QPointer<BaseListItem>& old) { return old.isNull(); });
        })) << "a cell was kept";
        EXPECT_EQ(list->itemSize(), s.cell);
        for (const BaseListItem* cell : list->items()) EXPECT_EQ(cell->size(), s.cell);
        EXPECT_EQ(list->items()[2]->pos(), s.third);
    }
}

// An image the catalog has no entry for shows no snapshot (not those of the image shown before) and
// selects none.
TEST_F(SnapshotListTest, AnImageWithoutACatalogEntryEmptiesTheList) {
    const std::string withEntry = writeTestJpeg(folder(), "with-entry.jpg");
    const std::string bare = writeTestJpeg(folder(), "no-entry.jpg");
    const std::vector<std::string> ids = snapshotsOf(withEntry, 2);
    session().openImages({withEntry, bare}, "");
    ASSERT_TRUE(pumpUntil([&] { return cellIds() == ids; }));
    ASSERT_FALSE(testCatalog().findEntryByPath(bare)) << "opening made an entry";
    QTest::mouseClick(list->items()[0], Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return snapshotLoads() == 1; }));
    ASSERT_EQ(ui().editor.selection.snapshotId, ids[0]);
    session().switchDocument(1);
    ASSERT_TRUE(pumpUntil([&] { return list->items().empty(); }));
    EXPECT_EQ(ui().editor.selection.snapshotId, "");
    EXPECT_TRUE(list->emptyPanel()->isVisible());
}

TEST_F(SnapshotListTest, MetaObject) {
    expectMetaObjects({{&SnapshotList::staticMetaObject, "lumivant::SnapshotList", &BaseListView::staticMetaObject, {}}});
}

} // namespace
