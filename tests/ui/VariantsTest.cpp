// The variants workspace in the real main window on the tests' private Xvfb, reached as the browser
// reaches it ("ck.browser.grid.Variants_Contextual" with an image), over the real presets manager,
// render state and OpenCL device: the cells of twelve presets in list order with their two text
// rows and pictures, the ways back to the browser, the caption switch and refused images.
#include "ui/MainWindow.h"
#include "ui/variants/VariantsItem.h"
#include "ui/variants/VariantsList.h"
#include "ui/variants/VariantsToolbar.h"
#include "ui/widgets/DeferredImage_Rendered.h"
#include "ui/workspaces/BrowserWorkspace.h"
#include "ui/workspaces/VariantsWorkspace.h"

#include "app/UIStateNames.h"
#include "app/UIStateStore.h"
#include "catalog/BrowserModel.h"
#include "commands/CommandKeys.h"
#include "commands/CommandManager.h"
#include "state/presets/PresetsManager.h"

#include "CellTestSupport.h"
#include "ListsTestSupport.h"
#include "SessionTestSupport.h"
#include "support/DialogWatcher.h"
#include "support/TestEnvironment.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <fstream>
#include <memory>

using namespace lumivant;
using namespace lumivant::test;

namespace {

UIStateStore& store() { return UIStateStore::instance(); }

constexpr int kPresetCount = 12;
// The preset listed second has no creator.
constexpr int kWithoutCreator = 1;

// Twelve user presets "Look A" to "Look L", saved in a shuffled order, so that the list's order
// (by name) is not the order of saving. Each look is one exposure step brighter than the one
// before it. Made once per process: the presets folder is the process's.
void savePresetsOnce() {
    static const bool saved = [] {
        for (const int letter : {7, 2, 11, 0, 5, 9, 1, 3, 10, 6, 4, 8}) {
            PresetEntry preset;
            preset.caption = std::string("Look ") + static_cast<char>('A' + letter);
            preset.creator = letter == kWithoutCreator ? "" : "Maker " + std::to_string(letter);
            preset.kind = PresetsManager::userKind;
            preset.state = State::defaults();
            preset.state.input.camera.exposure.compensation = -1.5f + 0.5f * static_cast<float>(letter);
            EXPECT_TRUE(PresetsManager::instance().savePreset(preset));
        }
        return true;
    }();
    (void)saved;
}

// A JPEG whose left half is dark and right half bright, with a faint texture.
std::string writeHalvesJpeg(const std::filesystem::path& folder) {
    cv::Mat image(300, 400, CV_8UC3);
    for (int y = 0; y < image.rows; ++y)
        for (int x = 0; x < image.cols; ++x) {
            const int base = x < image.cols / 2 ? 40 : 190;
            image.at<cv::Vec3b>(y, x) = cv::Vec3b::all(static_cast<uchar>(base + (x + y) % 9));
        }
    const std::string path = (folder / "halves.jpg").string();
    EXPECT_TRUE(cv::imwrite(path, image));
    return path;
}

double meanOf(const cv::Mat& picture, const cv::Rect& area) { return cv::mean(picture(area))[0]; }

class VariantsTest : public ::testing::Test {
protected:
    void SetUp() override {
        savePresetsOnce();
        UIState& ui = store().uiState();
        ui.workspace = workspaces::browser;
        ui.variantsSwitch = true;
        ui.editor.selection.presetCategory = "my_presets";
        ui.editor.selection.presetSorting = "name_ascending";
        PresetsManager::instance().updateVisiblePresets("my_presets", "name_ascending");
        ASSERT_EQ(PresetsManager::instance().visiblePresets().size(), static_cast<std::size_t>(kPresetCount));
        folder = makeTempDir("variants");
        image = writeHalvesJpeg(folder);

        window = std::make_unique<MainWindow>();
        window->initialize();
        window->setGeometry(0, 0, 1920, 1080);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->complete(); }, 120000));
        QApplication::processEvents(); // the new central area is shown on the next turn
        workspace = window->variantsWorkspace();
        list = workspace->list();
        toolbar = workspace->toolbar();
    }

    void TearDown() override {
        store().uiState().workspace = workspaces::browser;
        store().uiState().variantsSwitch = true;
        std::unique_ptr<QWidget> closing(window.release());
        closeCellWindow(closing);
    }

    // The browser's command with the image, as its grid would run it.
    void openVariants(const std::string& path) {
        CommandManager::instance().execute(ck::browser::grid::Variants_Contextual, CommandArgs{.item = path});
    }

    // Opens the variants workspace on the image and waits for its cells.
    void showVariantsOf(const std::string& path) {
        openVariants(path);
        ASSERT_TRUE(pumpUntil([&] { return list->items().size() == static_cast<std::size_t>(kPresetCount); }))
            << "the cells were never built";
        ASSERT_TRUE(workspace->isVisible());
    }

    VariantsItem& cell(std::size_t index) const { return *qobject_cast<VariantsItem*>(list->items().at(index)); }

    std::vector<QPointer<BaseListItem>> cells() const { return {list->items().begin(), list->items().end()}; }

    static bool allGone(const std::vector<QPointer<BaseListItem>>& cells) {
        return std::all_of(cells.begin(), cells.end(), [](const QPointer<BaseListItem>& c) { return c.isNull(); });
    }

    std::filesystem::path folder;
    std::string image;
    std::unique_ptr<MainWindow> window;
    VariantsWorkspace* workspace = nullptr;
    VariantsList* list = nullptr;
    VariantsToolbar* toolbar = nullptr;
};

// Twelve presets give twelve 600 x 640 cells in the list's order, three to a row, each with the
// preset's name and "by " + creator (an empty row without creator) under a 600 x 600 picture of
// the preset over the image: the dark half stays darker, and a brighter look gives a brighter cell.
TEST_F(VariantsTest, TwelvePresetsGiveTwelveCaptionedCellsInListOrder) {
    EXPECT_FALSE(workspace->isVisible()) << "shown only for its workspace name";
    EXPECT_TRUE(list->items().empty()) << "no cell before the first showing";
    showVariantsOf(image);
    EXPECT_EQ(store().uiState().workspace, workspaces::variants);
    EXPECT_FALSE(window->browserWorkspace()->isVisible());
    // The toolbar across the top; the list fills the centre column between the 6-pixel edges.
    const int width = workspace->width(), height = workspace->height();
    EXPECT_EQ(QRect(toolbar->mapTo(workspace, QPoint(0, 0)), toolbar->size()), QRect(0, 0, width, 60));
    EXPECT_EQ(QRect(list->mapTo(workspace, QPoint(0, 0)), list->size()),
              QRect(QPoint(6, 60 + 6), QPoint(width - 1 - 6, height - 1 - 6)));
    EXPECT_EQ(workspace->leftColumn()->count(), 0);
    EXPECT_EQ(workspace->rightColumn()->count(), 0);
    EXPECT_EQ(list->sizePolicy(), QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding));
    EXPECT_EQ(list->objectName(), "VariantsList");
    EXPECT_EQ(list->imagePath(), image);
    EXPECT_EQ(list->itemSize(), QSize(600, 640));
    EXPECT_EQ(list->spacing(), QSize(4, 4));
    EXPECT_EQ(list->columnCount(), 3);

    const PresetsState& presets = PresetsManager::instance().visiblePresets();
    for (int i = 0; i < kPresetCount; ++i) {
        SCOPED_TRACE(i);
        const PresetEntry& preset = presets[static_cast<std::size_t>(i)];
        EXPECT_EQ(cell(i).identifier(), preset.path);
        EXPECT_EQ(cell(i).size(), QSize(600, 640));
        EXPECT_EQ(cell(i).pos(), QPoint((i % 3) * 604, (i / 3) * 644));
        EXPECT_EQ(cell(i).thumbnail().geometry(), QRect(0, 0, 600, 600));
        EXPECT_EQ(cell(i).thumbnail().config().cornerRadius, 7);
        EXPECT_EQ(cell(i).nameLabel().geometry(), QRect(4, 604, 592, 18));
        EXPECT_EQ(cell(i).captionLabel().geometry(), QRect(4, 622, 592, 18));
        EXPECT_EQ(cell(i).nameLabel().text().toStdString(), std::string("Look ") + static_cast<char>('A' + i));
        const std::string byLine = i == kWithoutCreator ? "" : "by Maker " + std::to_string(i);
        EXPECT_EQ(cell(i).captionLabel().text().toStdString(), byLine);
        EXPECT_FALSE(cell(i).isSelected());
    }

    // The first row's pictures: rendered, over the image, one look brighter than the one before.
    ASSERT_TRUE(pumpUntil([&] {
        for (int i = 0; i < 3; ++i)
            if (cell(i).thumbnail().sourceImage().empty()) return false;
        return true;
    })) << "the visible pictures never rendered";
    double previous = -1.0;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const cv::Mat picture = cell(i).thumbnail().sourceImage();
        cv::Mat grey;
        cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
        const int w = grey.cols, h = grey.rows;
        const double dark = meanOf(grey, cv::Rect(w / 10, h / 4, w / 4, h / 2));
        const double bright = meanOf(grey, cv::Rect(w - w / 10 - w / 4, h / 4, w / 4, h / 2));
        EXPECT_LT(dark + 20.0, bright) << "the image's halves";
        const double whole = meanOf(grey, cv::Rect(0, 0, w, h));
        EXPECT_GT(whole, previous + 3.0) << "one exposure step brighter";
        previous = whole;
    }
    pumpFor(std::chrono::milliseconds(100));
    keepScreenshot(*window, "variants_workspace");
}

// A click on any cell, Escape, and the toolbar's "Cancel" each return to the browser workspace
// without applying anything; hiding the list deletes every cell.
TEST_F(VariantsTest, AClickEscapeOrCancelReturnToTheBrowserAndHidingDeletesTheCells) {
    const struct {
        const char* way;
        std::function<void()> leave;
    } ways[] = {
        {"a click on the first cell", [this] { QTest::mouseClick(&cell(0), Qt::LeftButton); }},
        {"a click on the eighth cell", [this] { QTest::mouseClick(&cell(7), Qt::LeftButton); }},
        {"Escape",
         [] {
             EXPECT_TRUE(CommandManager::instance().handleKeyEvent(Qt::Key_Escape, QEvent::KeyPress));
             CommandManager::instance().handleKeyEvent(Qt::Key_Escape, QEvent::KeyRelease);
         }},
        {"Cancel", [this] { QTest::mouseClick(toolbar->cancelButton(), Qt::LeftButton); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        showVariantsOf(image);
        const std::vector<QPointer<BaseListItem>> shown = cells();
        const std::string applied = store().uiState().editor.selection.presetId;
        way.leave();
        ASSERT_TRUE(pumpUntil([&] { return store().uiState().workspace == workspaces::browser; },
                              std::chrono::seconds(10)));
        EXPECT_TRUE(window->browserWorkspace()->isVisible());
        EXPECT_FALSE(workspace->isVisible());
        EXPECT_TRUE(list->items().empty());
        EXPECT_TRUE(pumpUntil([&] { return allGone(shown); })) << "a hidden list keeps no cell";
        EXPECT_EQ(store().uiState().editor.selection.presetId, applied) << "no preset is applied";
    }
    // In the browser, Escape belongs to no variants command.
    EXPECT_FALSE(CommandManager::instance().handleKeyEvent(Qt::Key_Escape, QEvent::KeyPress));
    CommandManager::instance().handleKeyEvent(Qt::Key_Escape, QEvent::KeyRelease);
}

// The toolbar: the caption switch 40 px inside the left edge, "Cancel" 40 px inside the right one.
// Unchecking the switch writes and publishes the setting, and the list is built again of 600 x 600
// cells; checking it gives 600 x 640 cells again. A publication of the setting moves the switch.
TEST_F(VariantsTest, TheCaptionSwitchBuildsTheCellsAgainAtTheirNewHeight) {
    showVariantsOf(image);
    QPushButton* captions = toolbar->previewButton();
    EXPECT_EQ(captions->property("class").toString(), "previewOriginalButton");
    EXPECT_EQ(captions->toolTip(), "Show preset captions");
    EXPECT_TRUE(captions->text().isEmpty());
    EXPECT_TRUE(captions->isCheckable());
    EXPECT_TRUE(captions->isChecked()) << "follows the setting from the first publication on";
    EXPECT_EQ(toolbar->cancelButton()->text(), "Cancel");
    EXPECT_TRUE(toolbar->cancelButton()->isEnabled());
    EXPECT_EQ(captions->x(), 14 + 40);
    EXPECT_EQ(toolbar->width() - 1 - toolbar->cancelButton()->geometry().right(), 14 + 40);

    int published = 0;
    rx::Disposable counting = store().uiStateSubject().subscribe([&](const UIState&) { ++published; });
    const struct {
        bool captionsOn;
        QSize cell;
    } steps[] = {{false, {600, 600}}, {true, {600, 640}}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.captionsOn);
        const std::vector<QPointer<BaseListItem>> before = cells();
        published = 0;
        QTest::mouseClick(captions, Qt::LeftButton);
        EXPECT_EQ(store().uiState().variantsSwitch, step.captionsOn);
        EXPECT_EQ(published, 1);
        EXPECT_EQ(captions->isChecked(), step.captionsOn);
        EXPECT_TRUE(list->items().empty()) << "no cell keeps its old height";
        ASSERT_TRUE(pumpUntil([&] { return list->items().size() == static_cast<std::size_t>(kPresetCount); }));
        EXPECT_TRUE(pumpUntil([&] { return allGone(before); })) << "the old cells are deleted";
        EXPECT_EQ(list->itemSize(), step.cell);
        for (int i = 0; i < kPresetCount; ++i)
            EXPECT_EQ(cell(i).size(), step.cell) << i;
        EXPECT_EQ(cell(3).pos(), QPoint(0, step.cell.height() + 4));
    }

    store().uiState().variantsSwitch = false;
    store().publish();
    EXPECT_FALSE(captions->isChecked());
    ASSERT_TRUE(pumpUntil([&] { return list->items().size() == static_cast<std::size_t>(kPresetCount); }));
    EXPECT_EQ(cell(0).size(), QSize(600, 600));
}

// A raw image, a file that is no image, no image at all and an unreadable JPEG are refused: an
// "Error" message, no cell, and the workspace stays until it is left. Every showing tells again.
TEST_F(VariantsTest, ImagesThatCannotBeShownGiveAnErrorAndNoCells) {
    const std::string dng = (folder / "camera.dng").string();
    std::ofstream(dng).flush();
    const std::string text = (folder / "notes.txt").string();
    std::ofstream(text) << "notes";
    const std::string broken = (folder / "broken.jpg").string();
    std::ofstream(broken) << "not a JPEG";
    const struct {
        std::string path;
        const char* message;
    } refused[] = {
        {dng, "RAW files are not supported in Variants yet."},
        {text, "Only image files can be shown in Variants."},
        {"", "Only image files can be shown in Variants."},
        {broken, "The image could not be read."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.path);
        DialogWatcher watcher(QStringLiteral("OK"));
        openVariants(c.path);
        ASSERT_TRUE(pumpUntil([&] { return watcher.seen().size() == 1; }, std::chrono::seconds(20)));
        EXPECT_EQ(watcher.seen()[0].title, "Error");
        EXPECT_EQ(watcher.seen()[0].text, c.message);
        pumpFor(std::chrono::milliseconds(50));
        EXPECT_TRUE(list->items().empty());
        EXPECT_TRUE(workspace->isVisible());
        EXPECT_EQ(store().uiState().workspace, workspaces::variants);

        // Showing the list again tells again.
        workspace->hide();
        workspace->show();
        ASSERT_TRUE(pumpUntil([&] { return watcher.seen().size() == 2; }, std::chrono::seconds(20)));
        EXPECT_EQ(watcher.seen()[1].text, c.message);
        EXPECT_TRUE(list->items().empty());

        store().switchToBrowser();
        pumpFor(std::chrono::milliseconds(20));
        EXPECT_EQ(watcher.seen().size(), 2u);
    }
}

} // namespace
