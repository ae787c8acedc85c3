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
        {"emptied", {"", "9"}, {"16", "9"}, {16, 9}, {EntryKind::Refuse, {16, 9}}},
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
