// The snapshot cell over the real catalog, editing session and render state on the device: its
// date in local time or "Snapshot", the current image rendered with the snapshot's edit (the
// default edit when its blob is gone), "Image not found" without a current document, and its menu.
#include "ui/lists/SnapshotItem.h"

#include "app/Paths.h"
#include "catalog/CatalogRepository.h"
#include "session/RenderState.h"
#include "ui/widgets/DeferredImage_Loaded.h"
#include "ui/widgets/DeferredImage_Rendered.h"

#include "CellTestSupport.h"
#include "EditorListsTestSupport.h"
#include "SessionTestSupport.h"
#include "support/TimeZoneSetting.h"

#include <QLabel>
#include <QTest>

#include <ctime>
#include <filesystem>
#include <memory>

using namespace lumivant;
using namespace lumivant::test;

namespace {

constexpr QSize kCell(120, 150);

double level(const cv::Mat& bgr) {
    const cv::Scalar m = cv::mean(bgr);
    return (m[0] + m[1] + m[2]) / 3.0;
}

class SnapshotItemTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        window = openCellWindow(QSize(300, 200));
    }
    void TearDown() override {
        closeCellWindow(window);
        SessionTest::TearDown();
    }

    // The current document and a snapshot of it with the edit.
    std::string snapshotOfCurrent(const EditSettings& edit, const std::string& name) {
        if (!session().hasDocument()) session().openImages({writeTestJpeg(folder(), "snap.jpg", 240, 160)}, "");
        const std::string entry = testCatalog().getOrCreateEntryId(current().path);
        EXPECT_FALSE(entry.empty());
        const std::string id = testCatalog().createSnapshot(entry, name, edit);
        EXPECT_FALSE(id.empty());
        return id;
    }

    // The cell in the window, once its picture was rendered.
    std::unique_ptr<SnapshotItem> renderedCell(const std::string& id, int x) {
        auto cell = std::make_unique<SnapshotItem>(id, kCell, window.get());
        cell->move(x, 0);
        cell->show();
        EXPECT_TRUE(pumpUntil([&] { return !cell->renderedImage().sourceImage().empty(); })) << "never rendered";
        return cell;
    }

    std::unique_ptr<QWidget> window;
};

// A known row shows its creation time in the local zone, two-digit day and month, four-digit
// year; an id the catalog does not know shows "Snapshot".
TEST_F(SnapshotItemTest, TheDateIsTheRowsLocalCreationTime) {
    const std::string id = snapshotOfCurrent(exposed(0.0f), "dated");
    const std::optional<SnapshotInfo> row = testCatalog().getSnapshot(id);
    ASSERT_TRUE(row);
    TimeZoneSetting zone;
    zone.set("NPT-5:45");
    // The zone's offset added by hand, formatted by the C library.
    const std::time_t shifted = static_cast<std::time_t>(row->createdAt) + 5 * 3600 + 45 * 60;
    std::tm parts{};
    gmtime_r(&shifted, &parts);
    char expected[32];
    std::strftime(expected, sizeof expected, "%d-%m-%Y %H:%M", &parts);

    const struct {
        const char* name;
        std::string id;
        std::string date;
    } cases[] = {{"known row", id, expected}, {"unknown row", "no-such-snapshot", "Snapshot"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SnapshotItem cell(c.id, kCell, window.get());
        EXPECT_EQ(cell.identifier(), c.id);
        EXPECT_EQ(cell.dateLabel().text().toStdString(), c.date);
        EXPECT_EQ(cell.dateLabel().geometry(), QRect(4, 124, 112, 22));
        EXPECT_EQ(cell.loadedImage().geometry(), QRect(0, 0, 120, 120));
        EXPECT_EQ(cell.renderedImage().geometry(), QRect(0, 0, 120, 120));
    }
}

// The current image is rendered with the snapshot's edit: a brighter edit gives a brighter
// picture. With its edit blob deleted the snapshot falls back to the default edit.
TEST_F(SnapshotItemTest, TheCurrentImageRendersWithTheSnapshotsEdit) {
    const std::string dark = snapshotOfCurrent(exposed(-1.5f), "dark");
    const std::string bright = snapshotOfCurrent(exposed(1.5f), "bright");
    const auto darkCell = renderedCell(dark, 0);
    const auto brightCell = renderedCell(bright, 130);
    EXPECT_FLOAT_EQ(brightCell->editSettings().state.input.camera.exposure.compensation, 1.5f);
    EXPECT_GT(level(brightCell->renderedImage().sourceImage()), level(darkCell->renderedImage().sourceImage()) + 20.0);
    EXPECT_EQ(brightCell->loadedImage().path(), current().path);

    std::filesystem::remove_all(paths::catalogDir() + "/blobs/edit_states");
    ASSERT_FALSE(testCatalog().loadSnapshotEdit(bright));
    const auto fallback = renderedCell(bright, 0);
    EXPECT_EQ(fallback->editSettings().state.input.camera.exposure.compensation,
              EditSettings{}.state.input.camera.exposure.compensation);
}

// Without a current document the cell loads no document's image and says so.
TEST_F(SnapshotItemTest, WithoutADocumentTheImageIsNotFound) {
    ASSERT_FALSE(session().hasDocument());
    SnapshotItem cell("any-snapshot", kCell, window.get());
    cell.show();
    ASSERT_TRUE(
        pumpUntil([&] { return cell.loadedImage().statusText() == "Image not found"; }, std::chrono::seconds(20)));
    EXPECT_EQ(cell.loadedImage().path(), "");
}

// A right click opens the snapshot menu for that snapshot.
TEST_F(SnapshotItemTest, TheCellMenuNamesItsSnapshot) {
    const std::string id = snapshotOfCurrent(exposed(0.0f), "menu");
    SnapshotItem cell(id, kCell, window.get());
    cell.show();
    const std::vector<MenuEntrySeen> menu = rightClickMenu(cell);
    ASSERT_EQ(menu.size(), 2u);
    for (const MenuEntrySeen& entry : menu) {
        SCOPED_TRACE(entry.text);
        EXPECT_EQ(entry.args.item, id);
    }
}

} // namespace
