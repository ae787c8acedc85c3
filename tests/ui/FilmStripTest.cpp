// The film strip over the real editing session on the device: its cells for the open documents,
// the delayed switch of a click and of the arrow commands, the re-render of only the edited
// document's cell, the plain previews with the edits preview off, and the cell menu.
#include "ui/lists/FilmStrip.h"
#include "ui/lists/FilmStripItem.h"

#include "app/UIStateStore.h"
#include "commands/CommandKeys.h"
#include "commands/CommandManager.h"
#include "session/RenderState.h"
#include "ui/widgets/DeferredImage_Loaded.h"
#include "ui/widgets/DeferredImage_Rendered.h"

#include "CellTestSupport.h"
#include "ListsTestSupport.h"
#include "SessionTestSupport.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <memory>

using namespace lumivant;
using namespace lumivant::test;

namespace {

using Clock = std::chrono::steady_clock;

UIState& ui() { return UIStateStore::instance().uiState(); }

cv::Scalar meanOf(const cv::Mat& image) { return cv::mean(image); }

class FilmStripTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        ui().workspace = workspaces::editor;
        ui().editor.view.preview = true;
        window = openCellWindow(QSize(400, 90), [this](QWidget& parent) {
            strip = new FilmStrip(&parent);
            strip->setGeometry(0, 0, 400, 90);
        });
        switches = 0;
        subscriptions_ += session().currentIndexSubject().subscribe([this](int) { ++switches; });
    }
    void TearDown() override {
        closeCellWindow(window);
        ui().workspace = workspaces::browser;
        SessionTest::TearDown();
    }

    // Three JPEGs open, `current` the current one, and the strip rebuilt for them.
    std::vector<std::string> openThree(int current) {
        std::vector<std::string> paths;
        for (const char* name : {"one.jpg", "two.jpg", "three.jpg"})
            paths.push_back(writeTestJpeg(folder(), name));
        session().openImages(paths, "");
        if (current != 0) session().switchDocument(current);
        session().publishDocuments();
        EXPECT_TRUE(pumpUntil([&] { return strip->items().size() == 3; }));
        switches = 0;
        return paths;
    }

    FilmStripItem& cell(int index) const { return *qobject_cast<FilmStripItem*>(strip->items().at(index)); }

    // Every cell showing its rendered picture.
    bool allRendered() const {
        for (BaseListItem* item : strip->items()) {
            auto* c = qobject_cast<FilmStripItem*>(item);
            if (c->renderedImage().sourceImage().empty() || !c->renderedImage().isVisibleTo(c)) return false;
        }
        return true;
    }

    std::unique_ptr<QWidget> window;
    FilmStrip* strip = nullptr;
    int switches = 0;
};

// Three documents with the second current: three 80 x 80 cells a gap apart in one row, the
// second selected, each named by its document's path; outside the editor, or with fewer than two
// documents, the strip is left as it was.
TEST_F(FilmStripTest, OneCellPerDocumentWithTheCurrentSelected) {
    const std::vector<std::string> paths = openThree(1);
    EXPECT_EQ(strip->objectName(), "FilmStrip");
    EXPECT_EQ(strip->content()->size(), QSize(252, 80));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cell(i).geometry(), QRect(84 * i, 0, 80, 80));
        EXPECT_EQ(cell(i).identifier(), paths[i]);
        EXPECT_EQ(cell(i).isSelected(), i == 1);
        EXPECT_EQ(cell(i).loadedImage().geometry(), QRect(0, 0, 80, 80));
    }

    const struct {
        const char* name;
        const char* workspace;
        int documents;
    } unchanged[] = {{"browser workspace", workspaces::browser, 2}, {"one document", workspaces::editor, 1}};
    for (const auto& c : unchanged) {
        SCOPED_TRACE(c.name);
        const std::vector<BaseListItem*> before = strip->items();
        ui().workspace = c.workspace;
        session().clearDocuments();
        session().openImages(std::vector<std::string>(paths.begin(), paths.begin() + c.documents), "");
        pumpFor(std::chrono::milliseconds(50));
        EXPECT_EQ(strip->items(), before);
    }
    // Back in the editor with two of the three: the cells of the open paths are kept.
    ui().workspace = workspaces::editor;
    const QPointer<BaseListItem> first = strip->items()[0], third = strip->items()[2];
    session().clearDocuments();
    session().openImages({paths[0], paths[1]}, "");
    pumpFor(std::chrono::milliseconds(50));
    ASSERT_EQ(strip->items().size(), 2u);
    EXPECT_EQ(strip->items()[0], first.data());
    EXPECT_TRUE(strip->items()[0]->isSelected());
    EXPECT_TRUE(QTest::qWaitFor([&] { return third.isNull(); }, 20000)) << "the cell of a closed document is deleted";
}

// Closing the editor (back to the browser, as Return and Close do) lets every cell go, with its
// pictures: nothing shows the closed documents any more until the editor opens again.
TEST_F(FilmStripTest, ClosingTheEditorLetsTheCellsGo) {
    openThree(2);
    std::vector<QPointer<BaseListItem>> cells(strip->items().begin(), strip->items().end());
    session().closeSession(false);
    UIStateStore::instance().switchToBrowser();
    EXPECT_TRUE(pumpUntil([&] { return strip->items().empty(); }, std::chrono::seconds(20)))
        << "the strip keeps the closed documents' cells";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return std::all_of(cells.begin(), cells.end(), [](const auto& cell) { return cell.isNull(); }); }, 20000))
        << "a closed document's cell is kept";
}

// A click selects at once and switches 40 ms later, only to another document; the arrows step as
// clicks do and stop at either end; an arrow with nothing selected selects the first cell only.
TEST_F(FilmStripTest, ClicksAndArrowsSwitchTheDocumentLater) {
    openThree(1);
    const Clock::time_point clicked = Clock::now();
    QTest::mouseClick(&cell(2), Qt::LeftButton);
    EXPECT_TRUE(cell(2).isSelected());
    EXPECT_FALSE(cell(1).isSelected());
    EXPECT_EQ(session().currentIndex(), 1) << "switched before the delay";
    ASSERT_TRUE(pumpUntil([] { return session().currentIndex() == 2; }));
    EXPECT_GE(Clock::now() - clicked, std::chrono::milliseconds(40));
    EXPECT_EQ(switches, 1);
    EXPECT_TRUE(cell(2).isSelected()) << "a switch does not rebuild the strip";

    // Past the strip's 40 ms switch delay.
    const auto runArrow = [](const char* key) { runCommand(key, std::chrono::milliseconds(80)); };
    const struct {
        const char* name;
        int current;
        int selected;    // -1: none
        const char* key; // null: a click on the selected cell
        int selectedAfter;
        int currentAfter;
    } steps[] = {
        {"click on the current cell", 2, 2, nullptr, 2, 2},
        {"Right on the last cell", 2, 2, ck::editor::tools::ArrowRight, 2, 2},
        {"Left from the last cell", 2, 2, ck::editor::tools::ArrowLeft, 1, 1},
        {"Left on the first cell", 0, 0, ck::editor::tools::ArrowLeft, 0, 0},
        {"Left with nothing selected", 1, -1, ck::editor::tools::ArrowLeft, 0, 1},
        {"Right with nothing selected", 1, -1, ck::editor::tools::ArrowRight, 0, 1},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        if (session().currentIndex() != s.current) session().switchDocument(s.current);
        strip->selectIndexQuietly(s.selected);
        waitPast(std::chrono::milliseconds(20));
        switches = 0;
        if (s.key == nullptr) {
            QTest::mouseClick(&cell(s.selected), Qt::LeftButton);
            waitPast(std::chrono::milliseconds(80));
        } else {
            runArrow(s.key);
        }
        EXPECT_EQ(strip->firstSelectedIndex(), s.selectedAfter);
        EXPECT_EQ(session().currentIndex(), s.currentAfter);
        EXPECT_EQ(switches, s.currentAfter == s.current ? 0 : 1);
    }

    // A hidden strip ignores the arrows.
    strip->hide();
    strip->selectIndexQuietly(1);
    runArrow(ck::editor::tools::ArrowLeft);
    EXPECT_EQ(strip->firstSelectedIndex(), 1);
}

// Each cell renders its preview with its document's edit. An edit of the current document
// renders only its cell again, brighter; edits applied to the other documents render every cell;
// with the edits preview off every cell shows its plain preview.
TEST_F(FilmStripTest, OnlyTheEditedDocumentsCellRendersAgain) {
    openThree(1);
    ASSERT_TRUE(pumpUntil([&] { return allRendered(); })) << "the cells never showed their renders";
    std::vector<std::unique_ptr<QSignalSpy>> renders;
    for (int i = 0; i < 3; ++i)
        renders.push_back(std::make_unique<QSignalSpy>(&cell(i).renderedImage(), &DeferredImage::ready));
    const cv::Scalar before = meanOf(cell(1).renderedImage().sourceImage());

    State brighter = current().editSettings.state;
    brighter.input.camera.exposure.compensation = 1.5f;
    session().setState(brighter, true, true);
    ASSERT_TRUE(pumpUntil([&] { return renders[1]->count() > 0; }));
    ASSERT_TRUE(RenderState::instance().waitUntilIdle(std::chrono::seconds(120)));
    pumpFor(std::chrono::milliseconds(500));
    EXPECT_EQ(renders[0]->count(), 0);
    EXPECT_EQ(renders[2]->count(), 0);
    const cv::Scalar after = meanOf(cell(1).renderedImage().sourceImage());
    EXPECT_GT(after[0] + after[1] + after[2], before[0] + before[1] + before[2] + 6.0) << "rendered with the new edit";

    // Every cell renders again, the current one too: until its new picture arrives it shows the loaded one.
    for (auto& spy : renders) spy->clear();
    session().notifyFilmstripEdited();
    ASSERT_TRUE(pumpUntil([&] {
        return std::ranges::all_of(renders, [](const auto& spy) { return spy->count() > 0; });
    }));

    for (const bool preview : {false, true}) {
        SCOPED_TRACE(preview);
        ui().editor.view.preview = preview;
        UIStateStore::instance().publish();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(cell(i).renderedImage().isVisibleTo(&cell(i)), preview);
            EXPECT_EQ(cell(i).loadedImage().isVisibleTo(&cell(i)), !preview);
        }
    }
}

// A selected cell draws the white selection outline on its picture; the right click opens the
// strip's cell menu for that cell's image.
TEST_F(FilmStripTest, TheSelectedCellIsOutlinedAndItsMenuNamesItsImage) {
    const std::vector<std::string> paths = openThree(1);
    ASSERT_TRUE(pumpUntil([&] { return allRendered(); }));
    const QImage shot = keepScreenshot(*window, "film_strip");
    const auto whiteness = [&](int x, int y) {
        const QColor c = shot.pixelColor(x, y);
        return std::min({c.red(), c.green(), c.blue()});
    };
    // The middle of each cell's top edge: the outline only on the selected (second) cell.
    EXPECT_GE(whiteness(84 + 40, 1), 230);
    EXPECT_LT(whiteness(40, 1), 200);
    EXPECT_LT(whiteness(168 + 40, 1), 200);

    const std::vector<MenuEntrySeen> menu = rightClickMenu(cell(2));
    ASSERT_FALSE(menu.empty());
    for (const MenuEntrySeen& entry : menu) {
        SCOPED_TRACE(entry.text);
        EXPECT_EQ(entry.args.item, paths[2]);
    }
}

} // namespace
