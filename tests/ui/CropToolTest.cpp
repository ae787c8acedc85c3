// Crop mode over the real session with a 2000 x 1000 JPEG: the crop tool beside the crop editor's
// wrapper, as the editor's panels hold them. What the tool stores and shows for each control,
// and the exchange between editor and session: drags in crop mode are neither recorded, rendered
// nor published until crop mode ends.
#include "app/UIStateStore.h"
#include "session/EditSections.h"
#include "ui/ToolHeader.h"
#include "ui/crop/CropEditor.h"
#include "ui/crop/CropWrapper.h"
#include "ui/tools/CropProportionEntry.h"
#include "ui/tools/CropRatioChoice.h"
#include "ui/tools/CropTool.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/IconButton.h"
#include "ui/widgets/NamedComboBox.h"

#include "AdjustmentToolTestSupport.h"
#include "session/StartedSessionProcess.h"

#include <QCheckBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using namespace lumivant;
using namespace lumivant::test;

namespace {

const auto* const startedProcess =
    ::testing::AddGlobalTestEnvironment(new StartedSessionProcess("lumivant-crop-tool-test"));

// What the two proportion fields ask for when one is left, from their texts, what the tool last
// showed in them and the proportions stored: each field decides on its text.
TEST(CropProportionEntry, EachFieldDecidesOnItsText) {
    using namespace crop_proportions;
    const Proportions rounded{1.4142f, 1.0f};
    const Proportions none{};
    const struct {
        const char* name;
        FieldTexts typed, shown;
        Proportions stored;
        Entry entry;
    } cases[] = {
        {"whole numbers as shown", {"16", "9"}, {"16", "9"}, {16, 9}, {}},
        {"rounded as shown", {"1.41", "1"}, {"1.41", "1"}, rounded, {}},
        {"empty as shown", {"", ""}, {"", ""}, none, {}},
        {"both typed", {"2.35", "1"}, {"16", "9"}, {16, 9}, {EntryKind::Take, {2.35f, 1}}},
        {"the other field keeps its stored value", {"1.41", "2"}, {"1.41", "1"}, rounded, {EntryKind::Take, {1.4142f, 2}}},
        {"the rounded value typed over another", {"1.41", "1"}, {"1.42", "1"}, rounded, {EntryKind::Take, {1.41f, 1}}},
        {"blanks around a number", {" 3 ", "2"}, {"16", "2"}, {16, 2}, {EntryKind::Take, {3, 2}}},
        {"the largest", {"10000", "1"}, {"16", "1"}, {16, 1}, {EntryKind::Take, {10000, 1}}},
        {"beside an empty field", {"3", ""}, {"", ""}, none, {EntryKind::Refuse, none}},
        {"emptied", {"", "9"}, {"16", "9"}, {16, 9}, {}},
        {"both emptied", {"", " "}, {"16", "9"}, {16, 9}, {}},
        {"the shown number at more decimals", {"1.5", "1"}, {"1.50", "1"}, {1.5f, 1}, {}},
        {"a whole shown number with decimals", {"16.0", "9.000"}, {"16", "9"}, {16, 9}, {}},
        {"the rounded number at more decimals", {"1.410", "1"}, {"1.41", "1"}, rounded, {}},
        {"a very wide image's own as shown", {"24000", "8000"}, {"24000", "8000"}, {24000, 8000}, {}},
        {"a very wide image's own at more decimals", {"24000.0", "8000"}, {"24000", "8000"}, {24000, 8000}, {}},
        {"one decimal more is a change", {"1.501", "1"}, {"1.50", "1"}, {1.5f, 1}, {EntryKind::Take, {1.501f, 1}}},
        {"emptied beside a change", {"", "2"}, {"16", "9"}, {16, 9}, {EntryKind::Take, {16, 2}}},
        {"letters", {"abc", "9"}, {"16", "9"}, {16, 9}, {EntryKind::Refuse, {16, 9}}},
        {"zero", {"16", "0"}, {"16", "9"}, {16, 9}, {EntryKind::Refuse, {16, 9}}},
        {"negative", {"-3", "9"}, {"16", "9"}, {16, 9}, {EntryKind::Refuse, {16, 9}}},
        {"infinite", {"inf", "9"}, {"16", "9"}, {16, 9}, {EntryKind::Refuse, {16, 9}}},
        {"beyond a float", {"1e39", "9"}, {"16", "9"}, {16, 9}, {EntryKind::Refuse, {16, 9}}},
        {"above the largest", {"10001", "9"}, {"16", "9"}, {16, 9}, {EntryKind::Refuse, {16, 9}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Entry entry = entryOf(c.typed, c.shown, c.stored);
        EXPECT_EQ(entry.kind, c.entry.kind);
        EXPECT_EQ(entry.proportions, c.entry.proportions)
            << entry.proportions.x << " x " << entry.proportions.y;
    }
}

// Which ratio shows a crop's stored proportions, and when the source's own are filled in for
// proportions 0 and 0 ("no proportion chosen"): only on a crop still the whole unturned frame, so
// a freely drawn rectangle is never fitted to a proportion nobody chose.
TEST(CropRatioChoice, ShownRatioAndTheSourceProportionsFilledIn) {
    using namespace crop_ratio;
    const QSize wide(2000, 1000);
    const auto crop = [](float x, float y, CropParams rect = {}, double rotation = 0.0) {
        CropSettings c;
        c.proportion_x = x;
        c.proportion_y = y;
        c.crop = rect;
        c.rotation = rotation;
        return c;
    };
    const CropParams strip{0, 0, 1, 0.5};
    const struct {
        const char* name;
        CropSettings crop;
        QSize source;
        Shown shown;
    } cases[] = {
        {"none chosen on the whole frame", crop(0, 0), wide, {kOriginalIndex, wide}},
        {"none chosen before the size is known", crop(0, 0), {}, {kOriginalIndex, std::nullopt}},
        {"a freely drawn strip", crop(0, 0, strip), wide, {kFreeformIndex, std::nullopt}},
        {"a freely drawn strip before the size is known", crop(0, 0, strip), {}, {kFreeformIndex, std::nullopt}},
        {"a freely turned frame", crop(0, 0, {}, -90), wide, {kFreeformIndex, std::nullopt}},
        {"a frame moved by a hair", crop(0, 0, {1e-9, 0, 1, 1}), wide, {kFreeformIndex, std::nullopt}},
        {"the source's own", crop(2000, 1000, strip), wide, {kOriginalIndex, std::nullopt}},
        {"the source's own within 0.001", crop(2001, 1000), wide, {kOriginalIndex, std::nullopt}},
        {"the source's own before the size is known", crop(2000, 1000), {}, {kFreeformIndex, std::nullopt}},
        {"a listed ratio", crop(16, 9), wide, {8, std::nullopt}},
        {"a listed ratio with decimals", crop(2.35f, 1), wide, {9, std::nullopt}},
        {"a listed ratio that is also the source's", crop(3, 2), QSize(3000, 2000), {3, std::nullopt}},
        {"square", crop(1, 1), wide, {2, std::nullopt}},
        {"turned the other way", crop(9, 16), wide, {kFreeformIndex, std::nullopt}},
        {"another ratio", crop(7, 3), wide, {kFreeformIndex, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Shown shown = shownRatio(c.crop, c.source);
        EXPECT_EQ(shown.index, c.shown.index);
        EXPECT_EQ(shown.store, c.shown.store);
    }
}

// Every listed ratio after "Square" carries the two numbers its label names.
TEST(CropRatioChoice, EachNumericRatioCarriesTheNumbersOfItsLabel) {
    using namespace crop_ratio;
    for (std::size_t i = 3; i < kRatios.size(); ++i) {
        SCOPED_TRACE(kRatios[i].label);
        EXPECT_EQ(QString("%1:%2").arg(kRatios[i].x).arg(kRatios[i].y).toStdString(), kRatios[i].label);
    }
    EXPECT_EQ(kRatios[2].x, 1.0);
    EXPECT_EQ(kRatios[2].y, 1.0);
}

class CropModeTest : public AdjustmentToolSessionTest {
protected:
    void SetUp() override {
        AdjustmentToolSessionTest::SetUp();
        column = std::make_unique<ToolColumnWindow>();
        tool = column->add<CropTool>(StylingCode::Single);
        column->show();
        wrapper = std::make_unique<CropWrapper>();
        wrapper->resize(1080, 580);
        wrapper->show();
        subscriptions_ += session().cropSettingsSubject().subscribe([this](const CropSettings& c) { cropStream.push_back(c); });
    }
    void TearDown() override {
        UIStateStore::instance().setCropEditing(false, true);
        wrapper.reset();
        column.reset();
        AdjustmentToolSessionTest::TearDown();
    }

    // The wide JPEG, its source decoded and the tool's first refresh done (it stores the source's
    // proportions); the counters start here.
    // With holdDecode the decode waits at its gate (probe->hold(kDecodeStep).open() lets it on).
    void openWide(bool holdDecode = false) {
        session().clearDocuments();
        const std::string path = writeTestJpeg(folder(), "wide.jpg", 2000, 1000);
        if (holdDecode) {
            Gate& gate = probe->hold(kDecodeStep);
            session().openImages({path}, "");
            gate.waitForWaiting(1);
            return;
        }
        session().openImages({path}, "");
        settle();
        pumpFor(Ms(50));
        settle();
        resetCounters();
    }
    // A 2000 x 1000 JPEG whose stored edit holds `crop` (as after an earlier session), opened
    // alone or before `alsoOpened`; its source decoded and the counters reset.
    void openStored(const CropSettings& crop, const std::vector<std::string>& alsoOpened = {}) {
        EditSettings edit;
        edit.crop = crop;
        const std::string path = writeTestJpeg(folder(), "stored.jpg", 2000, 1000);
        const CatalogRepository& catalog = CatalogRepository::instance();
        ASSERT_TRUE(catalog.saveEntryEdit(catalog.insertEntry(path), edit));
        session().clearDocuments();
        std::vector<std::string> paths{path};
        paths.insert(paths.end(), alsoOpened.begin(), alsoOpened.end());
        session().openImages(paths, "");
        settle();
        pumpFor(Ms(50));
        settle();
        resetCounters();
    }
    static CropSettings storedProportions(float x, float y) {
        CropSettings crop;
        crop.proportion_x = x;
        crop.proportion_y = y;
        return crop;
    }
    void resetCounters() {
        history().flushPending();
        records = current().historyRecords.size();
        published.clear();
        cropStream.clear();
        probe->clear();
    }
    std::size_t newRecords() {
        history().flushPending();
        return current().historyRecords.size() - records;
    }
    long cropRestarts() const {
        const std::vector<StepId> steps = probe->steps();
        return std::count(steps.begin(), steps.end(), kCropStep);
    }
    static CropSettings crop() { return current().editSettings.crop; }
    static bool cropping() { return UIStateStore::instance().isCropEditing(); }
    static void setCropping(bool on) { UIStateStore::instance().setCropEditing(on, true); }

    CropEditor& editor() {
        EXPECT_NE(wrapper->editor(), nullptr);
        return *wrapper->editor();
    }
    void click(QPointF at) { dragEditor({at}); }
    void dragEditor(const std::vector<QPointF>& points) {
        auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons held) {
            QMouseEvent event(type, at, editor().mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
            QApplication::sendEvent(&editor(), &event);
        };
        send(QEvent::MouseButtonPress, points.front(), Qt::LeftButton);
        for (std::size_t i = 1; i < points.size(); ++i) send(QEvent::MouseMove, points[i], Qt::LeftButton);
        send(QEvent::MouseButtonRelease, points.back(), Qt::NoButton);
    }
    void typeProportions(const QString& x, const QString& y) {
        tool->proportionYEdit()->setText(y);
        tool->proportionXEdit()->setText(x);
        QTest::keyClick(tool->proportionXEdit(), Qt::Key_Return);
    }
    ComboBox& ratio() { return *tool->ratioCombo()->comboBox(); }

    std::unique_ptr<ToolColumnWindow> column;
    CropTool* tool = nullptr;
    std::unique_ptr<CropWrapper> wrapper;
    std::vector<CropSettings> cropStream;
    std::size_t records = 0;
};

TEST_F(CropModeTest, DragsInCropModeReachTheHistoryRendererAndToolsOnlyWhenItEnds) {
    openWide();
    EXPECT_EQ(crop().proportion_x, 2000.0f) << "the tool's refresh stored the source's proportions";
    EXPECT_FALSE(crop().enabled);
    setCropping(true);
    ASSERT_NE(wrapper->editor(), nullptr);
    ASSERT_TRUE(editor().hasImage());
    const QRectF start = editor().cropRect();
    for (int i = 1; i <= 3; ++i) {
        const QPointF corner = editor().cropRect().topLeft();
        dragEditor({corner, corner + QPointF(20 * i, 10 * i)});
    }
    pumpFor(Ms(100));
    EXPECT_EQ(newRecords(), 0u);
    EXPECT_EQ(cropRestarts(), 0);
    EXPECT_TRUE(published.empty());
    EXPECT_EQ(cropStream.size(), 3u) << "each drag comes back to the editor";
    EXPECT_TRUE(crop().enabled) << "a drag switches the crop on";
    EXPECT_GT(crop().crop.x, 0.0);
    EXPECT_NE(editor().cropRect(), start);
    EXPECT_TRUE(tool->header()->onOffSwitch->isChecked()) << "the tool follows the crop stream";

    const CropSettings dragged = crop();
    setCropping(false);
    settle();
    EXPECT_EQ(newRecords(), 1u);
    EXPECT_EQ(cropRestarts(), 1);
    ASSERT_EQ(published.size(), 1u);
    EXPECT_TRUE(published[0].crop.from_editor);
    EXPECT_FALSE(published[0].suppress_refresh);
    EXPECT_EQ(published[0].crop.crop, dragged.crop);
    EXPECT_FALSE(crop().from_editor) << "cleared after the publication";
    EXPECT_EQ(wrapper->editor(), nullptr);
    EXPECT_TRUE(current().modified);
}

// Opening an image is no edit: the tool's filling in of the source's proportions, once the decode
// told the size, leaves nothing to undo when the pending record is saved, and marks nothing.
TEST_F(CropModeTest, OpeningAnImageLeavesNothingToUndoOnceThePendingRecordIsSaved) {
    openWide();
    ASSERT_EQ(crop().proportion_x, 2000.0f) << "the tool's refresh stored the source's proportions";
    history().flushPending();
    EXPECT_FALSE(history().canUndo()) << "opening the image left an undo step";
    EXPECT_EQ(current().historyRecords.size(), 1u);
    EXPECT_FALSE(current().modified);
}

TEST_F(CropModeTest, EnteringAndLeavingKeepsEnabledAClickSwitchesItOn) {
    openWide();
    setCropping(true);
    setCropping(false);
    settle();
    EXPECT_FALSE(crop().enabled);
    EXPECT_FALSE(current().modified) << "crop mode left unchanged is no edit to save";
    EXPECT_EQ(newRecords(), 0u);

    setCropping(true);
    const CropParams before = crop().crop;
    click(editor().cropRect().center());
    EXPECT_TRUE(crop().enabled);
    EXPECT_EQ(crop().crop, before);
    setCropping(false);
    settle();
    EXPECT_TRUE(crop().enabled);
    EXPECT_TRUE(current().modified) << "switching the crop on is an edit";
}

// A rectangle drawn in crop mode with the ratio chosen, then crop mode entered and left three times
// by the crop button without a touch: the rectangle, the proportions and the ratio shown stay, and
// no undo step is added. Freeform drew a 4:1 strip of the 2:1 image, which the tool's refresh then
// gave the image's proportions, and the next crop mode fitted it to 2:1 (x 0 -> 0.25, w 1 -> 0.5).
TEST_F(CropModeTest, ADrawnCropKeepsItsShapeWhenCropModeIsEnteredAndLeft) {
    const struct {
        int ratio;
        const char* shown;
        float x, y; // the proportions stored
    } cases[] = {
        {0, "Freeform", 0, 0}, {1, "Original", 2000, 1000}, {2, "Square", 1, 1}, {8, "16:9", 16, 9}, {9, "2.35:1", 2.35f, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        openWide();
        activate(ratio(), c.ratio);
        ASSERT_TRUE(cropping());
        // The bottom edge dragged up by half the rectangle: a strip, fitted to the proportions chosen.
        const QRectF whole = editor().cropRect();
        const QPointF bottom(whole.center().x(), whole.bottom());
        dragEditor({bottom, bottom - QPointF(0, whole.height() / 2)});
        tool->header()->cropButton->click();
        settle();
        ASSERT_FALSE(cropping());
        const CropSettings drawn = crop();
        EXPECT_EQ(drawn.proportion_x, c.x);
        EXPECT_EQ(drawn.proportion_y, c.y);
        EXPECT_NEAR(drawn.crop.w * 2000 / (drawn.crop.h * 1000), c.x == 0 ? 4.0 : double(c.x) / c.y, 1e-2)
            << "the strip was drawn at another aspect";
        EXPECT_EQ(ratio().currentText().toStdString(), c.shown);
        resetCounters();
        for (int round = 1; round <= 3; ++round) {
            SCOPED_TRACE(round);
            tool->header()->cropButton->click();
            ASSERT_TRUE(cropping());
            ASSERT_TRUE(editor().hasImage());
            tool->header()->cropButton->click();
            settle();
            EXPECT_TRUE(edit_sections::sameCropEdit(crop(), drawn))
                << "x " << crop().crop.x << " w " << crop().crop.w << " h " << crop().crop.h << ", proportions "
                << crop().proportion_x << " x " << crop().proportion_y;
            EXPECT_EQ(newRecords(), 0u) << "an undo step was added";
            EXPECT_EQ(cropRestarts(), 0) << "the image was cut again";
            EXPECT_EQ(ratio().currentText().toStdString(), c.shown);
        }
        EXPECT_EQ(tool->proportionXEdit()->text().isEmpty(), c.x == 0);
    }
}

// A crop stored with a rectangle not at its proportions (a freely drawn strip given the image's
// proportions, as earlier versions stored it, or a crop pasted from an image of another shape):
// crop mode entered and left untouched keeps it; the next drag fits it.
TEST_F(CropModeTest, AStoredCropNotAtItsProportionsIsKeptUntilADrag) {
    CropSettings strip = storedProportions(2000, 1000);
    strip.enabled = true;
    strip.crop = {0.1234567, 0.0987654, 0.8765432, 0.3456789};
    openStored(strip);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        setCropping(true);
        ASSERT_TRUE(editor().hasImage());
        EXPECT_EQ(editor().settings().crop, strip.crop) << "crop mode opened on another rectangle";
        setCropping(false);
        settle();
        EXPECT_EQ(crop().crop, strip.crop);
        EXPECT_EQ(newRecords(), 0u);
        EXPECT_FALSE(current().modified);
    }
    setCropping(true);
    const QPointF corner = editor().cropRect().topLeft();
    dragEditor({corner, corner + QPointF(4, 2)});
    EXPECT_NEAR(crop().crop.w * 2000 / (crop().crop.h * 1000), 2.0, 1e-6) << "a drag fits the proportions";
}

TEST_F(CropModeTest, WithoutADocumentCropModeOpensNothingUntilOneIsOpen) {
    setCropping(true);
    EXPECT_EQ(wrapper->editor(), nullptr);
    EXPECT_FALSE(wrapper->isEditorOpen());
    setCropping(false);
    openWide();
    setCropping(true);
    ASSERT_NE(wrapper->editor(), nullptr);
    EXPECT_TRUE(editor().hasImage());
    EXPECT_EQ(wrapper->layout()->count(), 1);
}

TEST_F(CropModeTest, AnUndoWhileOpenReseedsTheEditor) {
    openWide();
    CropSettings narrowed = crop();
    narrowed.crop = {0.1, 0.2, 0.5, 0.6};
    session().setCropSettings(narrowed, CropSetFlags{.markModified = true});
    settle();
    advance(Ms(60'000));
    history().flushPending();
    setCropping(true);
    EXPECT_NEAR(editor().settings().crop.x, 0.1, 1e-9);
    history().undo();
    QApplication::processEvents();
    ASSERT_NE(wrapper->editor(), nullptr);
    EXPECT_NEAR(editor().settings().crop.x, 0.0, 1e-9);
    EXPECT_NEAR(editor().settings().crop.w, 1.0, 1e-9);
    settle();
}

TEST_F(CropModeTest, AnEditorOpenedBeforeTheSourceTakesItWhenPrepared) {
    openWide(true);
    setCropping(true);
    ASSERT_NE(wrapper->editor(), nullptr);
    EXPECT_FALSE(editor().hasImage());
    click(QPointF(540, 290));
    EXPECT_FALSE(crop().enabled) << "nothing is committed for an image not shown";
    EXPECT_TRUE(cropStream.empty());
    probe->hold(kDecodeStep).open();
    settle();
    ASSERT_TRUE(pumpUntil([&] { return wrapper->editor() && wrapper->editor()->hasImage(); }, std::chrono::seconds(60)));
    EXPECT_EQ(editor().imageSize(), QSizeF(2000, 1000));
    setCropping(false);
    settle();
    EXPECT_FALSE(current().modified) << "left as it was first shown";
    setCropping(true);
    click(editor().cropRect().center());
    EXPECT_TRUE(crop().enabled);
}

TEST_F(CropModeTest, RatioChoicesStoreShowAndOpenCropMode) {
    openWide();
    activate(ratio(), 8);
    EXPECT_EQ(crop().proportion_x, 16.0f);
    EXPECT_EQ(crop().proportion_y, 9.0f);
    EXPECT_TRUE(crop().enabled);
    EXPECT_TRUE(tool->header()->onOffSwitch->isChecked());
    EXPECT_EQ(tool->proportionXEdit()->text(), "16");
    EXPECT_EQ(tool->proportionYEdit()->text(), "9");
    EXPECT_TRUE(tool->swapProportionsButton()->isEnabled());
    EXPECT_TRUE(cropping());
    ASSERT_NE(wrapper->editor(), nullptr);
    EXPECT_NEAR(editor().cropRect().width() / editor().cropRect().height(), 16.0 / 9.0, 1e-9);
    EXPECT_TRUE(tool->header()->cropButton->isChecked());
    EXPECT_FALSE(tool->header()->onOffSwitch->isEnabled()) << "the switch rests while crop mode is on";
    EXPECT_TRUE(published.empty());

    tool->swapProportionsButton()->click();
    EXPECT_EQ(crop().proportion_x, 9.0f);
    EXPECT_EQ(tool->proportionXEdit()->text(), "9");

    activate(ratio(), 6);
    EXPECT_EQ(tool->proportionYEdit()->text(), "4.50");
    activate(ratio(), 2);
    EXPECT_EQ(crop().proportion_x, 1.0f);
    EXPECT_FALSE(tool->swapProportionsButton()->isEnabled());
    activate(ratio(), 0);
    EXPECT_EQ(crop().proportion_x, 0.0f);
    EXPECT_TRUE(tool->proportionXEdit()->text().isEmpty());
    EXPECT_TRUE(tool->proportionYEdit()->text().isEmpty());
    EXPECT_FALSE(tool->swapProportionsButton()->isEnabled());
    activate(ratio(), 1);
    EXPECT_EQ(crop().proportion_x, 2000.0f) << "Original: the source's size";
    EXPECT_EQ(crop().proportion_y, 1000.0f);
}

TEST_F(CropModeTest, TypedProportionsAreTakenOnlyWhenFinitePositiveAndNotHuge) {
    openWide();
    activate(ratio(), 8);
    resetCounters();
    for (const char* text : {"abc", "0", "-3", "inf", "1e39", "20000"}) {
        SCOPED_TRACE(text);
        typeProportions(QString::fromLatin1(text), "4");
        EXPECT_EQ(tool->proportionXEdit()->text(), "16");
        EXPECT_EQ(tool->proportionYEdit()->text(), "9");
        EXPECT_EQ(crop().proportion_x, 16.0f);
    }
    EXPECT_TRUE(cropStream.empty()) << "nothing committed";

    typeProportions("2.35", "1");
    EXPECT_EQ(crop().proportion_x, 2.35f);
    EXPECT_EQ(crop().proportion_y, 1.0f);
    EXPECT_EQ(ratio().currentIndex(), 8) << "the combo keeps its item until the next refresh";
    EXPECT_EQ(tool->proportionXEdit()->text(), "2.35");
    setCropping(false);
    settle();
    EXPECT_EQ(ratio().currentText(), "2.35:1");
}

// The fields show the stored proportions, with two decimals at most, or nothing before the
// source's size is known: left as they are (Return on them, or the focus taken away), they change
// nothing, whatever number their text reads as. A switch to another image takes the focus so.
TEST_F(CropModeTest, ProportionFieldsLeftUnchangedChangeNothing) {
    bool held = false; // the decode waits at its gate
    const struct {
        const char* name;
        std::function<void()> open;
        QString shownX, shownY;
        float storedX, storedY;
    } cases[] = {
        {"the source's own", [&] { openWide(); }, "2000", "1000", 2000, 1000},
        {"rounded", [&] { openStored(storedProportions(1.4142f, 1)); }, "1.41", "1", 1.4142f, 1},
        {"empty before the decode",
         [&] {
             openWide(true);
             held = true;
         },
         "", "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        cropStream.clear();
        ASSERT_EQ(tool->proportionXEdit()->text().toStdString(), c.shownX.toStdString());
        ASSERT_EQ(tool->proportionYEdit()->text().toStdString(), c.shownY.toStdString());
        for (QLineEdit* field : {tool->proportionXEdit(), tool->proportionYEdit()}) {
            SCOPED_TRACE(field == tool->proportionXEdit() ? "x" : "y");
            QTest::keyClick(field, Qt::Key_Return);
            emit field->editingFinished();
            QApplication::processEvents();
            EXPECT_FALSE(cropping()) << "crop mode opened";
            EXPECT_FALSE(crop().enabled) << "the crop switched on";
            EXPECT_TRUE(cropStream.empty()) << "a crop committed";
            EXPECT_FALSE(current().modified);
            EXPECT_EQ(crop().proportion_x, c.storedX);
            EXPECT_EQ(crop().proportion_y, c.storedY);
        }
        setCropping(false);
        if (held) probe->hold(kDecodeStep).open();
        settle();
    }
    // One field changed is a change; the other keeps the proportion stored, not its rounded text.
    openStored(storedProportions(1.4142f, 1));
    tool->proportionYEdit()->setText("2");
    QTest::keyClick(tool->proportionYEdit(), Qt::Key_Return);
    EXPECT_TRUE(cropping());
    EXPECT_TRUE(crop().enabled);
    EXPECT_EQ(crop().proportion_x, 1.4142f);
    EXPECT_EQ(crop().proportion_y, 2.0f);
    // Left again as typed: taken already, nothing more.
    cropStream.clear();
    QTest::keyClick(tool->proportionYEdit(), Qt::Key_Return);
    EXPECT_TRUE(cropStream.empty());
}

// The two fields are typed as one entry, key by key as a user types: no keystroke takes anything,
// Tab goes from the x field to the y field and Shift+Tab back without taking anything, and the
// entry is taken when the typing leaves the pair: by Return, or by the focus going elsewhere (the y
// field left as it shows). Each field was taken as Tab left it ("16" with the y field's 1000 made a
// strip), and Tab went to the swap button.
TEST_F(CropModeTest, ProportionsTypedAreTakenWhenTheTypingLeavesBothFields) {
    openWide();
    QLineEdit* x = tool->proportionXEdit();
    QLineEdit* y = tool->proportionYEdit();
    column->window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&column->window, 20000)) << "the window took no activation";
    const auto nothingTaken = [&](const char* when) {
        SCOPED_TRACE(when);
        QApplication::processEvents();
        EXPECT_TRUE(cropStream.empty()) << "a crop committed";
        EXPECT_FALSE(cropping()) << "crop mode opened";
        EXPECT_EQ(crop().proportion_x, 2000.0f);
        EXPECT_EQ(crop().proportion_y, 1000.0f);
    };
    const auto typeInto = [&](QLineEdit* field, const char* keys) {
        for (const char* key = keys; *key != '\0'; ++key) {
            QTest::keyClick(field, *key);
            nothingTaken(keys);
        }
    };
    x->setFocus(Qt::MouseFocusReason);
    x->selectAll();
    typeInto(x, "16");
    QTest::keyClick(x, Qt::Key_Tab);
    ASSERT_TRUE(y->hasFocus()) << "Tab did not reach the y field";
    nothingTaken("Tab");
    QTest::keyClick(y, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(x->hasFocus()) << "Shift+Tab did not reach the x field";
    nothingTaken("Shift+Tab");
    QTest::keyClick(x, Qt::Key_Tab); // the y field's text selected, as Tab selects it
    typeInto(y, "9");
    QTest::keyClick(y, Qt::Key_Return);
    EXPECT_TRUE(cropping());
    EXPECT_EQ(crop().proportion_x, 16.0f);
    EXPECT_EQ(crop().proportion_y, 9.0f);

    // Typed into the x field only, then the focus taken elsewhere from the y field.
    setCropping(false);
    settle();
    x->setFocus(Qt::MouseFocusReason);
    x->selectAll();
    QTest::keyClicks(x, "4");
    QTest::keyClick(x, Qt::Key_Tab);
    EXPECT_EQ(crop().proportion_x, 16.0f) << "taken when Tab left the x field";
    tool->ratioCombo()->comboBox()->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(crop().proportion_x, 4.0f) << "not taken when the focus left the pair";
    EXPECT_EQ(crop().proportion_y, 9.0f);
}

// A field typed over with the number it shows, written otherwise, or emptied, changes nothing:
// no crop mode, no commit, nothing to save, and it shows its number again. The image's stored
// proportions 1.5 x 1 show as "1.50" and "1". A number that differs is a change.
TEST_F(CropModeTest, ProportionFieldsTypedWithTheirOwnNumberOrEmptiedChangeNothing) {
    const struct {
        const char* name;
        QString x, y; // typed over the x and the y field, each then left by Return
        bool change;
    } cases[] = {
        {"the shown number at fewer decimals", "1.5", "1", false},
        {"the shown numbers at more decimals", "1.500", "1.0", false},
        {"emptied", "", "", false},
        {"blanks", " ", "1", false},
        {"a number that differs", "1.6", "1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openStored(storedProportions(1.5f, 1));
        ASSERT_EQ(tool->proportionXEdit()->text().toStdString(), "1.50");
        ASSERT_EQ(tool->proportionYEdit()->text().toStdString(), "1");
        for (QLineEdit* field : {tool->proportionXEdit(), tool->proportionYEdit()}) {
            field->setText(field == tool->proportionXEdit() ? c.x : c.y);
            QTest::keyClick(field, Qt::Key_Return);
        }
        QApplication::processEvents();
        EXPECT_EQ(cropping(), c.change) << "crop mode";
        EXPECT_EQ(crop().enabled, c.change) << "the crop switched on";
        EXPECT_EQ(crop().proportion_x, c.change ? 1.6f : 1.5f);
        EXPECT_EQ(crop().proportion_y, 1.0f);
        setCropping(false);
        settle();
        EXPECT_EQ(current().modified, c.change) << "an edit to save";
        EXPECT_EQ(newRecords(), c.change ? 1u : 0u);
        if (!c.change) {
            EXPECT_EQ(tool->proportionXEdit()->text().toStdString(), "1.50");
            EXPECT_EQ(tool->proportionYEdit()->text().toStdString(), "1");
        }
    }
}

// Crop mode ends on the image it was entered on: a switch to another image (the filmstrip, the
// arrow keys) hands the crop editor's settings to the image left, when they changed, and writes
// nothing into the image switched to, which the crop editor's closing commit once took.
TEST_F(CropModeTest, ASwitchOfImagesEndsCropModeOnTheImageLeft) {
    CropSettings framed = storedProportions(2000, 1600);
    framed.enabled = true;
    framed.crop = {0.25, 0.1, 0.5, 0.8};
    const std::string other = writeTestJpeg(folder(), "other.jpg", 1500, 1000);
    for (const bool dragged : {false, true}) {
        SCOPED_TRACE(dragged ? "dragged" : "unchanged");
        openStored(framed, {other});
        session().switchDocument(1);
        settle();
        const CropSettings own = crop(); // its proportions filled in by the tool
        session().switchDocument(0);
        settle();
        resetCounters();
        setCropping(true);
        ASSERT_TRUE(editor().hasImage());
        if (dragged) {
            const QPointF corner = editor().cropRect().topLeft();
            dragEditor({corner, corner + QPointF(30, 20)});
        }
        const CropSettings left = editor().settings();
        session().switchDocument(1);
        settle();
        EXPECT_FALSE(cropping());
        EXPECT_TRUE(edit_sections::sameCropEdit(crop(), own)) << "the crop of the image left was written into it";
        EXPECT_FALSE(current().modified) << "the image switched to is marked edited";
        history().flushPending();
        EXPECT_FALSE(history().canUndo()) << "Undo is on for the image switched to";
        EXPECT_EQ(tool->proportionXEdit()->text().toStdString(), "1500");
        EXPECT_EQ(tool->proportionYEdit()->text().toStdString(), "1000");
        const Document& leftDocument = session().documents()[0];
        if (dragged) {
            EXPECT_TRUE(leftDocument.modified);
            ASSERT_FALSE(leftDocument.historyRecords.empty());
            EXPECT_EQ(leftDocument.historyRecords.back().crop.crop, left.crop) << "the drag is the left image's step";
        }
    }
}

TEST_F(CropModeTest, RotateAndPerspective) {
    openWide();
    std::vector<double> turns;
    for (int i = 0; i < 4; ++i) {
        tool->header()->rotateButton->click();
        turns.push_back(crop().rotation);
    }
    EXPECT_EQ(turns, (std::vector<double>{-90, -180, 90, 0}));
    EXPECT_TRUE(cropping());

    typeValue(*tool->perspectiveHSlider(), 50);
    const auto& points = crop().perspective.points;
    ASSERT_EQ(points.size(), 4u);
    EXPECT_NEAR(points[0].x, 0.05, 1e-9);
    EXPECT_NEAR(points[1].x, 0.95, 1e-9);
    EXPECT_NEAR(points[2].x, 1.0, 1e-9);
    EXPECT_TRUE(crop().perspective.enabled);
    typeValue(*tool->perspectiveVSlider(), -30);
    EXPECT_NEAR(crop().perspective.points[1].y, 0.03, 1e-9);
    EXPECT_NEAR(crop().perspective.points[2].y, 0.97, 1e-9);
    typeValue(*tool->perspectiveHSlider(), 0);
    typeValue(*tool->perspectiveVSlider(), 0);
    EXPECT_FALSE(crop().perspective.enabled);
    EXPECT_EQ(crop().perspective.points,
              (std::vector<PerspectivePoint>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
}

TEST_F(CropModeTest, ResetLeavesCropModeAndShowsTheOriginal) {
    openWide();
    activate(ratio(), 8);
    typeValue(*tool->perspectiveHSlider(), -40);
    tool->header()->resetButton->click();
    settle();
    EXPECT_FALSE(cropping());
    EXPECT_EQ(wrapper->editor(), nullptr);
    EXPECT_FALSE(tool->header()->onOffSwitch->isChecked());
    EXPECT_TRUE(tool->header()->onOffSwitch->isEnabled());
    EXPECT_FALSE(crop().enabled);
    EXPECT_FLOAT_EQ(tool->perspectiveHSlider()->value(), 0);
    EXPECT_FLOAT_EQ(tool->perspectiveVSlider()->value(), 0);
    EXPECT_EQ(ratio().currentText(), "Original");
    EXPECT_EQ(tool->proportionXEdit()->text(), "2000");
    EXPECT_EQ(tool->proportionYEdit()->text().toStdString(), "1000");
}

TEST_F(CropModeTest, SwitchAndCropButtonLeaveEachOtherAlone) {
    openWide();
    tool->header()->onOffSwitch->click();
    settle();
    EXPECT_TRUE(crop().enabled);
    EXPECT_FALSE(cropping());
    EXPECT_EQ(cropRestarts(), 1) << "outside crop mode a commit renders";
    ASSERT_EQ(published.size(), 1u);
    EXPECT_TRUE(published[0].suppress_refresh);
    tool->header()->cropButton->click();
    EXPECT_TRUE(cropping());
    EXPECT_NE(wrapper->editor(), nullptr);
    tool->header()->cropButton->click();
    EXPECT_FALSE(cropping());
    settle();
}

// The ratio shown for proportions stored with the image, when the tool's refresh comes before the
// decode: on opening (as after a restart) and on switching back to the document (a new renderer
// decodes again). The image is 2000 x 1000.
struct StoredRatio {
    float x, y;
    const char* shown;
};

class CropStoredRatioTest : public CropModeTest, public ::testing::WithParamInterface<StoredRatio> {};

TEST_P(CropStoredRatioTest, ShowsTheRatioOnceTheSourceIsDecoded) {
    const StoredRatio& c = GetParam();
    EditSettings edit;
    edit.crop.proportion_x = c.x;
    edit.crop.proportion_y = c.y;
    const std::string stored = writeTestJpeg(folder(), "stored.jpg", 2000, 1000);
    const CatalogRepository& catalog = CatalogRepository::instance();
    ASSERT_TRUE(catalog.saveEntryEdit(catalog.insertEntry(stored), edit));
    const std::string other = writeTestJpeg(folder(), "other.jpg");
    session().clearDocuments();

    Gate& decode = probe->hold(kDecodeStep);
    const auto decodedAfterRefresh = [&](const std::function<void()>& show) {
        decode.close();
        show();
        decode.waitForWaiting(1);
        QApplication::processEvents();
        decode.open();
        settle();
        pumpUntil([&] { return ratio().currentText() == c.shown; }, std::chrono::seconds(5));
    };
    decodedAfterRefresh([&] { session().openImages({stored, other}, ""); });
    EXPECT_EQ(ratio().currentText(), c.shown) << "opened";
    EXPECT_EQ(crop().proportion_x, c.x) << "the stored proportions stay";
    EXPECT_EQ(crop().proportion_y, c.y);

    session().switchDocument(1);
    settle();
    decodedAfterRefresh([&] { session().switchDocument(0); });
    EXPECT_EQ(ratio().currentText(), c.shown) << "switched back";
}

INSTANTIATE_TEST_SUITE_P(OwnListedOrOther, CropStoredRatioTest,
                         ::testing::Values(StoredRatio{2000, 1000, "Original"}, StoredRatio{16, 9, "16:9"},
                                           StoredRatio{7, 3, "Freeform"}));

} // namespace
