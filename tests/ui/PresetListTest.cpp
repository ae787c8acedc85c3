// The preset list over the real editing session, presets manager and render state on the device:
// the two cell geometries, a click applying once, the selection cleared by other edits, the
// arrows, the manager's list changes, the reset and render requests, a preset file deleted by
// hand, captions as plain text, and the cell menu.
#include "ui/lists/PresetItem.h"
#include "ui/lists/PresetList.h"

#include "app/UIStateStore.h"
#include "commands/CommandKeys.h"
#include "commands/CommandManager.h"
#include "session/RenderState.h"
#include "state/presets/PresetsManager.h"
#include "ui/widgets/DeferredImage_Rendered.h"

#include "CellTestSupport.h"
#include "EditorListsTestSupport.h"
#include "ListsTestSupport.h"
#include "SessionTestSupport.h"
#include "support/ConsoleCapture.h"

#include <QFontMetrics>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <memory>

using namespace lumivant;
using namespace lumivant::test;

namespace {

UIState& workingUi() { return UIStateStore::instance().uiState(); }
void publish() { UIStateStore::instance().publish(); }

class PresetListTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        forgetSavedPresets();
        workingUi().workspace = workspaces::editor;
        workingUi().editor.tools.largeThumbnails = false;
        workingUi().editor.selection.presetId.clear();
        workingUi().editor.selection.presetCategory = "my_presets";
        workingUi().editor.selection.presetSorting = "name_ascending";
        window = openCellWindow(QSize(520, 900), [this](QWidget& parent) {
            list = new PresetList(&parent);
            list->setGeometry(0, 0, 520, 900);
        });
    }
    void TearDown() override {
        closeCellWindow(window);
        RenderState::instance().clearInputImage();
        workingUi().workspace = workspaces::browser;
        SessionTest::TearDown();
    }

    // User presets with these captions (listed by name), a document open and the list filled.
    std::vector<std::string> presetsAndDocument(const std::vector<std::string>& captions) {
        const std::vector<std::string> ids = saveUserPresets(captions);
        session().openImages({writeTestJpeg(folder(), "preset-list.jpg", 240, 160)}, "");
        publish();
        EXPECT_TRUE(pumpUntil([&] { return list->items().size() == captions.size(); }));
        return ids;
    }

    PresetItem& cell(std::size_t index) const { return *qobject_cast<PresetItem*>(list->items().at(index)); }

    int applied() const {
        return static_cast<int>(
            std::count_if(published.begin(), published.end(), [](const EditSettings& e) { return e.preset_applied; }));
    }

    std::unique_ptr<QWidget> window;
    PresetList* list = nullptr;
};

// Small cells (123 x 152, a wrapped caption of 115 x 48 at 4, 127) fill four columns of a 520-px
// list; after a reset request with large thumbnails, every cell is new and 250 x 270 with a
// one-line caption of 242 x 24 at 4, 254.
TEST_F(PresetListTest, CellGeometryFollowsTheThumbnailSize) {
    presetsAndDocument({"Alpha", "Beta", "Gamma", "Delta", "Epsilon"});
    EXPECT_EQ(list->objectName(), "PresetList");
    EXPECT_EQ(list->columnCount(), 4);
    std::vector<QPointer<BaseListItem>> small(list->items().begin(), list->items().end());

    const struct {
        bool large;
        QSize cell;
        QRect caption;
        bool wrap;
        QPoint fifth; // the fifth cell's place
    } sizes[] = {
        {false, {123, 152}, {4, 127, 115, 48}, true, {0, 156}},
        {true, {250, 270}, {4, 254, 242, 24}, false, {0, 548}},
    };
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.large);
        if (c.large) {
            workingUi().editor.tools.largeThumbnails = true;
            workingUi().editor.presetListResetRequested = true;
            publish();
            ASSERT_TRUE(pumpUntil([&] { return list->items().size() == 5 && list->itemSize() == c.cell; }));
            // Dropped cells are deleted a slice at a time on later turns.
            EXPECT_TRUE(pumpUntil([&] {
                return std::ranges::all_of(small, [](const QPointer<BaseListItem>& old) { return old.isNull(); });
            })) << "a reset keeps no cell";
            EXPECT_EQ(list->columnCount(), 2);
        }
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(cell(i).size(), c.cell);
            EXPECT_EQ(cell(i).captionLabel().geometry(), c.caption);
            EXPECT_EQ(cell(i).captionLabel().wordWrap(), c.wrap);
            EXPECT_EQ(cell(i).thumbnail().geometry(), QRect(0, 0, c.cell.width(), c.cell.width()));
        }
        EXPECT_EQ(cell(4).pos(), c.fifth);
        EXPECT_EQ(cell(0).captionLabel().text(), "Alpha");
    }
    // The panel as drawn: two columns of rendered thumbnails with their captions.
    ASSERT_TRUE(pumpUntil([&] {
        for (std::size_t i = 0; i < 4; ++i)
            if (cell(i).thumbnail().sourceImage().empty()) return false;
        return true;
    })) << "the visible thumbnails never rendered";
    pumpFor(std::chrono::milliseconds(100));
    const QImage shot = keepScreenshot(*window, "preset_list_large").convertToFormat(QImage::Format_RGB32);
    // Each of the first two thumbnails shows a picture (more than a flat placeholder) in its square.
    for (const int left : {0, 254}) {
        SCOPED_TRACE(left);
        int darkest = 255, brightest = 0;
        for (int y = 40; y < 210; y += 5)
            for (int x = left + 40; x < left + 210; x += 5) {
                const int v = qGray(shot.pixel(x, y));
                darkest = std::min(darkest, v);
                brightest = std::max(brightest, v);
            }
        EXPECT_GT(brightest - darkest, 40);
    }
}

// A click applies its preset once and keeps it selected; a second click does nothing; another
// cell applies its own. An edit made otherwise clears the selection and the applied id.
TEST_F(PresetListTest, AClickAppliesOnceAndOtherEditsClearTheSelection) {
    const std::vector<std::string> ids = presetsAndDocument({"Alpha", "Beta", "Gamma"});
    QTest::mouseClick(&cell(1), Qt::LeftButton);
    pumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(applied(), 1);
    EXPECT_EQ(workingUi().editor.selection.presetId, ids[1]);
    EXPECT_FLOAT_EQ(current().editSettings.state.input.camera.exposure.compensation, -0.5f);
    EXPECT_TRUE(cell(1).isSelected()) << "the applied preset stays selected";

    QTest::mouseClick(&cell(1), Qt::LeftButton);
    pumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(applied(), 1) << "applied again";

    QTest::mouseClick(&cell(2), Qt::LeftButton);
    pumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(applied(), 2);
    EXPECT_TRUE(cell(2).isSelected());

    // A slider of a tool.
    State moved = current().editSettings.state;
    moved.input.camera.exposure.compensation = 0.25f;
    session().setState(moved, true, true);
    pumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(list->firstSelectedIndex(), -1);
    EXPECT_EQ(workingUi().editor.selection.presetId, "");
    publish();
    pumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(list->firstSelectedIndex(), -1) << "the next publication selects nothing";
}

// The arrows step as clicks and apply, never past either end; with nothing selected they select
// the first cell and apply nothing; a hidden list ignores them.
TEST_F(PresetListTest, ArrowsStepAndApplyWithinTheList) {
    const std::vector<std::string> ids = presetsAndDocument({"Alpha", "Beta", "Gamma"});
    const struct {
        const char* name;
        int selected; // -1: none
        const char* key;
        int selectedAfter;
        bool applies;
    } steps[] = {
        {"Up with nothing selected", -1, ck::editor::tools::ArrowUp, 0, false},
        {"Down with nothing selected", -1, ck::editor::tools::ArrowDown, 0, false},
        {"Down from the first", 0, ck::editor::tools::ArrowDown, 1, true},
        {"Down on the last", 2, ck::editor::tools::ArrowDown, 2, false},
        {"Up from the last", 2, ck::editor::tools::ArrowUp, 1, true},
        {"Up on the first", 0, ck::editor::tools::ArrowUp, 0, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        // The selected cell is the applied preset, as after a click.
        workingUi().editor.selection.presetId = s.selected >= 0 ? ids[static_cast<std::size_t>(s.selected)] : "";
        list->selectIndexQuietly(s.selected);
        const int before = applied();
        runCommand(s.key);
        EXPECT_EQ(list->firstSelectedIndex(), s.selectedAfter);
        EXPECT_EQ(applied() - before, s.applies ? 1 : 0);
    }
    list->hide();
    workingUi().editor.selection.presetId = ids[1]; // the session's publications keep selecting the applied one
    list->selectIndexQuietly(1);
    runCommand(ck::editor::tools::ArrowDown);
    EXPECT_EQ(list->firstSelectedIndex(), 1);
}

// Deleting a preset drops only its cell; the others, thumbnails included, stay. A render request
// renders every thumbnail again. The applied preset is selected again after each publication.
TEST_F(PresetListTest, ListChangesKeepCellsAndRequestsRenderAgain) {
    const std::vector<std::string> ids = presetsAndDocument({"Alpha", "Beta", "Gamma"});
    std::vector<std::unique_ptr<QSignalSpy>> renders;
    for (std::size_t i = 0; i < 3; ++i)
        renders.push_back(std::make_unique<QSignalSpy>(&cell(i).thumbnail(), &DeferredImage::ready));
    ASSERT_TRUE(pumpUntil([&] {
        return std::all_of(renders.begin(), renders.end(), [](const auto& spy) { return spy->count() > 0; });
    })) << "the thumbnails never rendered";
    ASSERT_TRUE(RenderState::instance().waitUntilIdle(std::chrono::seconds(120)));
    pumpFor(std::chrono::milliseconds(100));
    for (auto& spy : renders)
        spy->clear();

    workingUi().editor.presetRenderRequested = true;
    publish();
    ASSERT_TRUE(pumpUntil([&] {
        return std::all_of(renders.begin(), renders.end(), [](const auto& spy) { return spy->count() > 0; });
    })) << "a render request left a thumbnail as it was";

    workingUi().editor.selection.presetId = ids[2];
    publish();
    pumpFor(std::chrono::milliseconds(30));
    EXPECT_EQ(list->firstSelectedIndex(), 2);

    const QPointer<BaseListItem> first = list->items()[0], third = list->items()[2], second = list->items()[1];
    ASSERT_EQ(PresetsManager::instance().deletePreset(ids[1]), PresetsManager::deleted);
    ASSERT_TRUE(pumpUntil([&] { return list->items().size() == 2; }));
    EXPECT_EQ(list->items()[0], first.data());
    EXPECT_EQ(list->items()[1], third.data());
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.isNull(); }, 20000));
    EXPECT_FALSE(cell(1).thumbnail().sourceImage().empty()) << "a kept cell keeps its thumbnail";
}

// A publication with the ids unchanged leaves every cell exactly as it was, however the
// thumbnail size changed meanwhile; without a document nothing is rebuilt.
TEST_F(PresetListTest, AnUnchangedListIsLeftAlone) {
    presetsAndDocument({"Alpha", "Beta"});
    const std::vector<BaseListItem*> before = list->items();
    workingUi().editor.tools.largeThumbnails = true;
    publish();
    pumpFor(std::chrono::milliseconds(30));
    EXPECT_EQ(list->items(), before);
    EXPECT_EQ(cell(0).size(), QSize(123, 152));
    EXPECT_EQ(list->itemSize(), QSize(123, 152));

    // Leaving the document asks for a reset: the next publication empties the list, and without a
    // current document nothing fills it again.
    session().clearDocuments();
    PresetEntry added;
    added.caption = "Aardvark";
    added.kind = PresetsManager::userKind;
    ASSERT_TRUE(PresetsManager::instance().savePreset(added));
    publish();
    pumpFor(std::chrono::milliseconds(30));
    EXPECT_TRUE(list->items().empty()) << "rebuilt without a current document";
}

// A preset file deleted by hand and forgotten by the manager keeps its cell until the next
// rebuild: its thumbnail reports it and stays as it was, a click applies nothing. Captions are
// shown as written, markup included.
TEST_F(PresetListTest, AForgottenPresetAppliesNothingAndCaptionsArePlainText) {
    const std::vector<std::string> ids = presetsAndDocument({"<i>x</i>", "Gone"});
    EXPECT_EQ(cell(0).captionLabel().text(), "<i>x</i>");
    EXPECT_GE(cell(0).captionLabel().sizeHint().width(),
              QFontMetrics(cell(0).captionLabel().font()).horizontalAdvance("<i>x</i>"))
        << "the tags were taken as markup";

    ASSERT_TRUE(pumpUntil([&] { return !cell(1).thumbnail().sourceImage().empty(); })) << "never rendered";
    ASSERT_TRUE(std::filesystem::remove(ids[1]));
    PresetsManager::instance().init(); // the folders read again
    pumpFor(std::chrono::milliseconds(30));
    ASSERT_EQ(list->items().size(), 2u) << "the cell went before the next rebuild";
    const QString status = cell(1).thumbnail().statusText();
    QSignalSpy thumbnailReady(&cell(1).thumbnail(), &DeferredImage::ready);
    {
        ConsoleCapture console;
        list->refreshThumbnails();
        ASSERT_TRUE(pumpUntil([&] { return console.text().find("Preset not found") != std::string::npos; },
                              std::chrono::seconds(10)));
        EXPECT_NE(console.text().find("Preset not found " + ids[1]), std::string::npos) << console.text();
    }
    EXPECT_EQ(thumbnailReady.count(), 0);
    EXPECT_EQ(cell(1).thumbnail().statusText(), status);
    EXPECT_EQ(cell(1).captionLabel().text(), "Gone") << "the caption stays";

    const int before = applied();
    QTest::mouseClick(&cell(1), Qt::LeftButton);
    pumpFor(std::chrono::milliseconds(60));
    EXPECT_EQ(applied(), before);
    EXPECT_EQ(list->items().size(), 1u) << "the click's publication rebuilt the list";
}

// A right click opens the preset menu for that cell's preset.
TEST_F(PresetListTest, TheCellMenuNamesItsPreset) {
    const std::vector<std::string> ids = presetsAndDocument({"Alpha", "Beta"});
    const std::vector<MenuEntrySeen> menu = rightClickMenu(cell(1));
    ASSERT_FALSE(menu.empty());
    bool renameEnabled = false;
    for (const MenuEntrySeen& entry : menu) {
        SCOPED_TRACE(entry.text);
        EXPECT_EQ(entry.args.preset, ids[1]);
        renameEnabled = renameEnabled || (entry.text == "Rename" && entry.enabled);
    }
    EXPECT_TRUE(renameEnabled) << "a user preset can be renamed";
    EXPECT_FALSE(cell(1).isSelected()) << "a right click selects nothing";
}

} // namespace
