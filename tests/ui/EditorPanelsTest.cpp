// The editor's panels over the real session on the device, arranged as the editor workspace holds
// them (the client area over the utility strip, the tools column beside them) and driven by the
// UI state publications: the tools column with its raw tool only for raw files, its scroll area
// kept at the panel's size without scroll bars, the utility strip's frames by flags, document
// count and crop mode, their close buttons, and the client area's switch to the crop editor.
#include "app/UIStateStore.h"
#include "commands/CommandManager.h"
#include "ui/EditorStatusBar.h"
#include "ui/Filmstrip25.h"
#include "ui/Histogram25.h"
#include "ui/ToolHeader.h"
#include "ui/crop/CropWrapper.h"
#include "ui/lists/FilmStrip.h"
#include "ui/tools/CropTool.h"
#include "ui/tools/RawSettingsTool.h"
#include "ui/views/EditorImageView.h"
#include "ui/views/HistogramInspector.h"
#include "ui/widgets/DeferredImage_Rendered.h"
#include "ui/widgets/IconButton.h"
#include "ui/widgets/ScrollArea.h"
#include "ui/workspaces/ClientPanel.h"
#include "ui/workspaces/PreviewPanel.h"
#include "ui/workspaces/ToolsPanel.h"
#include "ui/workspaces/UtilityPanel.h"

#include "AdjustmentToolTestSupport.h"
#include "UiTestSupport.h"
#include "imaging/BayerDngFixture.h"
#include "session/StartedSessionProcess.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace lumivant;
using namespace lumivant::test;

namespace {

// The initialiser runs during static initialisation, so the environment is registered before the
// tests are run. GoogleTest takes ownership of the object, which is why nothing here deletes it.
const auto* const startedProcess =
    ::testing::AddGlobalTestEnvironment(new StartedSessionProcess("lumivant-editor-panels-test"));

// Gives the store's live state, not a copy. Writing through the reference changes the fields
// without telling the panels, so tests that change flags this way call publish() afterwards.
UIState& ui() { return UIStateStore::instance().uiState(); }
void publish() { UIStateStore::instance().publish(); }

// Builds a fresh window of panels for each test, while the UI state lives in a store that outlasts
// it. The fixture therefore saves the whole state at the start and puts it back at the end.
class EditorPanelsTest : public AdjustmentToolSessionTest {
protected:
    // Sets the panel flags but publishes nothing itself, so the panels' state as created can still
    // be checked by a test that opens no document.
    void SetUp() override {
        AdjustmentToolSessionTest::SetUp();
        // A copy by value, taken before the flags below are changed; TearDown assigns it back.
        initial = ui();
        ui().workspace = workspaces::editor;
        ui().editor.panels.tools = panels::tools;
        ui().editor.panels.filmstrip = ui().editor.panels.histogram = true;

        // The window ends up owning the panels: adding them to layouts installed on it makes them
        // its children. That holds for the nested column too, whose widgets get their parent when
        // the column is added to the row.
        window = std::make_unique<QWidget>();
        auto* row = new QHBoxLayout(window.get());
        row->setContentsMargins(0, 0, 0, 0);
        auto* centre = new QVBoxLayout;
        centre->setSpacing(0);
        client = new ClientPanel;
        utility = new UtilityPanel;
        // With a fixed vertical policy the strip gets just the height it asks for, and the client
        // area above it takes the rest. The height checks of the utility strip rest on this.
        utility->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        centre->addWidget(client);
        centre->addWidget(utility);
        row->addLayout(centre);
        tools = new ToolsPanel;
        tools->setFixedWidth(250);
        tools->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        row->addWidget(tools);
        window->resize(1000, 700);
        window->show();
        // Positions and sizes mean something only once the window is shown and laid out. A failed
        // assertion leaves SetUp here, before the subscription is made.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Counts every publication that reaches this subscriber, including those of opening and
        // settling, so a test must set the counter to zero just before the action it measures.
        subscriptions_ += UIStateStore::instance().uiStateSubject().subscribe([this](const UIState&) { ++publications; });
    }
    // Crop mode is ended and published while the panels still exist to react to it. The window
    // goes next, and with it the panels, so that they are gone when the saved state is put back.
    void TearDown() override {
        UIStateStore::instance().setCropEditing(false, true);
        window.reset();
        ui() = initial;
        AdjustmentToolSessionTest::TearDown();
    }

    // Replaces the open documents instead of adding to them: after open({a, b}) the session holds
    // two documents however many there were before. The final event pass lets the layouts act on
    // what the publications showed or hid.
    void open(const std::vector<std::string>& paths) {
        session().clearDocuments();
        session().openImages(paths, "");
        settleWithPresetThumbnails(); // a test counts what its own action publishes
        QApplication::processEvents();
    }
    std::string jpeg(const std::string& name = "plain.jpg") { return writeTestJpeg(folder(), name); }

    UIState initial;
    // Owns the three panels below. Their plain pointers are valid from SetUp until TearDown resets
    // this one, and must not be deleted separately.
    std::unique_ptr<QWidget> window;
    ClientPanel* client = nullptr;
    UtilityPanel* utility = nullptr;
    ToolsPanel* tools = nullptr;
    int publications = 0;
};

// ---- the tools column ----

TEST_F(EditorPanelsTest, ColumnHoldsEveryToolInOrderWithItsPositionAndTwoGaps) {
    // One row for each item of the column's layout: 16 tools and 2 gaps make the 18 counted below.
    // A tool between gaps is "single"; the unbroken run from SourceTool to OutputTool starts with
    // "top", ends with "bottom" and has "middle" between.
    const struct {
        const char* className; // null for a gap
        const char* position;
    } items[] = {
        {"lumivant::RawSettingsTool", "single"}, {nullptr, nullptr},
        {"lumivant::CropTool", "single"},        {nullptr, nullptr},
        {"lumivant::SourceTool", "top"},         {"lumivant::FilmProfileTool", "middle"},
        {"lumivant::FilmDeveloperTool", "middle"}, {"lumivant::FilmCompressionTool", "middle"},
        {"lumivant::ExpandTool", "middle"},      {"lumivant::PrintTool", "middle"},
        {"lumivant::ColorHeadTool", "middle"},   {"lumivant::FilmGrainTool", "middle"},
        {"lumivant::HalationTool", "middle"},    {"lumivant::BloomTool", "middle"},
        {"lumivant::FilmDamageTool", "middle"},  {"lumivant::OverscanTool", "middle"},
        {"lumivant::VignetteTool", "middle"},    {"lumivant::OutputTool", "bottom"},
    };
    QVBoxLayout& layout = *tools->contentLayout();
    // Must stop the test on a mismatch, because the loop uses the layout's index to read the
    // table, and a 19th item would read past its end.
    ASSERT_EQ(layout.count(), 18);
    // Counts tools without the gaps, since tools() leaves them out. SourceTool, for example, is
    // item 4 of the layout but tool 2 of the list.
    std::size_t toolIndex = 0;
    for (int i = 0; i < layout.count(); ++i) {
        SCOPED_TRACE(i + 1);
        QWidget* widget = layout.itemAt(i)->widget();
        ASSERT_NE(widget, nullptr);
        if (items[i].className == nullptr) {
            // Comparing the meta-object with QWidget's own shows that the gap is a plain widget
            // and not some tool; equal minimum and maximum sizes fix it at 2 by 4 pixels.
            EXPECT_EQ(widget->metaObject(), &QWidget::staticMetaObject);
            EXPECT_EQ(widget->minimumSize(), QSize(2, 4));
            EXPECT_EQ(widget->maximumSize(), QSize(2, 4));
            continue;
        }
        EXPECT_STREQ(widget->metaObject()->className(), items[i].className);
        auto* tool = qobject_cast<Tool*>(widget);
        ASSERT_NE(tool, nullptr);
        EXPECT_EQ(tool, tools->tools().at(toolIndex++));
        EXPECT_EQ(tool->property("position").toString(), items[i].position);
        EXPECT_TRUE(tool->property("tool25Body").toBool()) << "set up through init";
        EXPECT_FALSE(tool->bodyLayout()->isEmpty()) << "its controls built";
    }
    EXPECT_EQ(toolIndex, 16u);
    EXPECT_EQ(layout.itemAt(0)->widget(), tools->rawSettingsTool());
    EXPECT_EQ(layout.itemAt(1)->widget(), tools->rawGap());
    EXPECT_EQ(layout.itemAt(2)->widget(), tools->cropTool());
    EXPECT_EQ(layout.itemAt(3)->widget(), tools->cropGap());

    ScrollArea& area = *tools->scrollArea();
    EXPECT_EQ(area.parentWidget(), tools);
    EXPECT_EQ(area.frameStyle(), 0);
    EXPECT_EQ(area.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(area.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_TRUE(area.widgetResizable());
    EXPECT_EQ(area.widget(), tools->content());
    // Keeps the content at least as tall as its layout's minimum, so that in a low panel the
    // column overflows and can scroll instead of squeezing its tools.
    EXPECT_EQ(layout.sizeConstraint(), QLayout::SetMinimumSize);
    EXPECT_EQ(layout.spacing(), 0);
    EXPECT_EQ(layout.contentsMargins(), QMargins());
    EXPECT_EQ(tools->layout(), nullptr) << "the scroll area is sized by the panel, not laid out";
    EXPECT_TRUE(tools->objectName().isEmpty());

    // Until the first publication: the raw tool and its gap hidden, the column shown.
    EXPECT_TRUE(tools->rawSettingsTool()->isHidden());
    EXPECT_TRUE(tools->rawGap()->isHidden());
    EXPECT_TRUE(tools->isVisible());
    // A box layout gives hidden widgets no room, so with the raw tool and its gap hidden the crop
    // tool moves up to the top.
    EXPECT_EQ(tools->cropTool()->y(), 0);
}

TEST_F(EditorPanelsTest, ColumnStartsWithTheRawToolAndItsGapOnlyForARawDocument) {
    const std::string raster = jpeg();
    const std::string raw = bayerDngFixture();
    const struct {
        const char* name;
        std::function<void()> act;
        bool raw;
    } cases[] = {
        {"a raster document", [&] { open({raster}); }, false},
        {"a raw document", [&] { open({raw}); }, true},
        {"no document", [&] { session().clearDocuments(); publish(); }, false},
        {"a raster and a raw, the raster current", [&] { open({raster, raw}); }, false},
        {"switched to the raw", [&] { session().switchDocument(1); settle(); }, true},
        {"switched back to the raster", [&] { session().switchDocument(0); settle(); }, false},
    };
    // The cases run in order and build on each other: the two switches need the raster and raw
    // documents opened by the case before them, with the raster at index 0 and the raw at index 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        QApplication::processEvents();
        RawSettingsTool& rawTool = *tools->rawSettingsTool();
        CropTool& crop = *tools->cropTool();
        EXPECT_EQ(rawTool.isVisible(), c.raw);
        EXPECT_EQ(tools->rawGap()->isVisible(), c.raw);
        if (c.raw) {
            EXPECT_EQ(rawTool.y(), 0);
            EXPECT_EQ(tools->rawGap()->y(), rawTool.height());
            EXPECT_EQ(crop.y(), rawTool.height() + 4) << "a 4 px gap between the raw and crop tools";
        } else {
            EXPECT_EQ(crop.y(), 0) << "the column starts with the crop tool";
        }
        // QRect's bottom() is the last row inside the rectangle, so one more is the first row
        // below it. A crop tool 100 px high at y 0 has bottom 99, and the gap starts at 100.
        EXPECT_EQ(tools->cropGap()->y(), crop.geometry().bottom() + 1);
        // Index 2 counts tools without gaps: raw, crop, source. The 4 added is the height of the
        // gap after the crop tool.
        EXPECT_EQ(tools->tools().at(2)->y(), crop.height() + crop.y() + 4) << "the source tool";
    }
}

TEST_F(EditorPanelsTest, AnEmptyToolsPanelNameHidesTheColumn) {
    // A raw document is needed here, since for any other the raw tool and its gap would be hidden
    // on their own account.
    open({bayerDngFixture()});
    // The column goes hidden, shown, hidden, shown: any text that is not empty shows it. The list
    // ends with a shown column, so the positions after the loop are read from a visible one.
    for (const char* name : {"", "Tools", "", "any other name"}) {
        SCOPED_TRACE(name);
        ui().editor.panels.tools = name;
        publish();
        EXPECT_EQ(tools->isVisible(), std::string(name) != "");
        // The raw tool keeps its place for when the column shows again.
        EXPECT_FALSE(tools->rawSettingsTool()->isHidden());
        // isHidden() tells a widget's own flag, while isVisible() would also be false whenever the
        // column around it is hidden.
        EXPECT_FALSE(tools->rawGap()->isHidden());
    }
    EXPECT_EQ(tools->rawSettingsTool()->y(), 0);
    EXPECT_EQ(tools->cropTool()->y(), tools->rawSettingsTool()->height() + 4);
}

TEST_F(EditorPanelsTest, ScrollAreaKeepsThePanelsSizeWithoutScrollBarsAndScrollsByWheelOnly) {
    open({bayerDngFixture()});
    ScrollArea& area = *tools->scrollArea();
    // Heights go up and down, so both growing and shrinking are covered. The last one, 400, has to
    // stay last and low: the scrolling checks after the loop use the window as this size leaves
    // it.
    const QSize sizes[] = {{1000, 700}, {800, 300}, {1200, 2600}, {640, 480}, {1000, 400}};
    for (const QSize& size : sizes) {
        SCOPED_TRACE(QString("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
        window->resize(size);
        QApplication::processEvents();
        EXPECT_EQ(tools->height(), size.height());
        EXPECT_EQ(area.geometry(), QRect(QPoint(0, 0), tools->size()));
        EXPECT_FALSE(area.verticalScrollBar()->isVisible());
        EXPECT_FALSE(area.horizontalScrollBar()->isVisible());
        EXPECT_EQ(tools->content()->width(), 250) << "the column takes the panel's width";
        // At least, not exactly: in a panel taller than the column needs, the resizable content is
        // stretched to fill it.
        EXPECT_GE(tools->content()->height(), tools->contentLayout()->minimumSize().height());
    }
    // A column taller than the panel (400 px) moves with the wheel; keys leave it where it is.
    ASSERT_GT(tools->content()->height(), area.height());
    QScrollBar& bar = *area.verticalScrollBar();
    ASSERT_EQ(bar.value(), 0);
    // Qt's own scroll areas move on Page Down and Down, so staying at 0 is a behaviour of
    // ScrollArea. Keys are sent to the area and to its viewport, as either may receive them.
    QTest::keyClick(&area, Qt::Key_PageDown);
    QTest::keyClick(&area, Qt::Key_Down);
    QTest::keyClick(area.viewport(), Qt::Key_End);
    EXPECT_EQ(bar.value(), 0);
    const QPointF at(100, 100);
    // An angle delta of -120 is one notch of a common mouse wheel turned towards the user, which
    // scrolls down. The event is sent directly, so the bar can be read right after.
    QWheelEvent wheel(at, area.viewport()->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(area.viewport(), &wheel);
    EXPECT_GT(bar.value(), 0);
    // Scrolling shifts the content up inside the viewport: a bar value of 60 puts it at y -60.
    EXPECT_EQ(tools->content()->y(), -bar.value());
}

// ---- the utility strip ----

TEST_F(EditorPanelsTest, UtilityStripShowsItsFramesByFlagsDocumentsAndCropMode) {
    // The last two columns are the expected result. In these rows the film strip needs its flag
    // and a second document, whatever the crop mode; the histogram needs its flag and no crop
    // mode, whatever the number of documents.
    const struct {
        const char* name;
        int documents;
        bool filmstripFlag, histogramFlag, crop;
        bool filmstrip, histogram;
    } cases[] = {
        {"one document", 1, true, true, false, false, true},
        {"one document in crop mode", 1, true, true, true, false, false},
        {"two documents", 2, true, true, false, true, true},
        {"two documents in crop mode", 2, true, true, true, true, false},
        {"two documents, film strip off", 2, false, true, false, false, true},
        {"two documents, histogram off", 2, true, false, false, true, false},
        {"two documents, both off", 2, false, false, false, false, false},
    };
    // Number of documents now open. Files are opened again only when a case needs another number,
    // so just the first and third cases open any.
    int opened = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (opened != c.documents) {
            // The case before may have left crop mode on; it is ended before the new documents are
            // opened.
            UIStateStore::instance().setCropEditing(false, false);
            open(c.documents == 1 ? std::vector<std::string>{jpeg("one.jpg")}
                                  : std::vector<std::string>{jpeg("one.jpg"), jpeg("two.jpg")});
            opened = c.documents;
        }
        ui().editor.panels.filmstrip = c.filmstripFlag;
        ui().editor.panels.histogram = c.histogramFlag;
        // The second argument false holds back the publication, so the panels see both flags and
        // the crop mode change together in the one publish() below.
        UIStateStore::instance().setCropEditing(c.crop, false);
        publish();
        QApplication::processEvents();
        EXPECT_EQ(utility->filmstrip()->isVisible(), c.filmstrip);
        EXPECT_EQ(utility->histogram()->isVisible(), c.histogram);
        EXPECT_TRUE(utility->isVisible()) << "the strip itself stays";
        const int expectedHeight = c.filmstrip || c.histogram ? 120 : 0;
        // The window lays itself out again in a second posted pass.
        pumpUntil([&] { return utility->height() == expectedHeight; }, Ms(500));
        // The wait above gives up after 500 ms without failing the test, so this check is what
        // reports a wrong height.
        EXPECT_EQ(utility->height(), expectedHeight);
        // Holds because the window's layout has no margins and the column no spacing: of 700 px, a
        // strip of 120 leaves 580, and an empty strip leaves all 700.
        EXPECT_EQ(client->height() + expectedHeight, window->height()) << "the client area takes what the strip leaves";
        if (c.filmstrip && c.histogram) {
            EXPECT_EQ(utility->histogram()->x(), 0) << "the histogram first";
            // right() is the last column inside the histogram, so 1 more is the first beyond it
            // and 6 is the space between the frames. A histogram 300 px wide puts the film strip
            // at 306.
            EXPECT_EQ(utility->filmstrip()->x(), utility->histogram()->geometry().right() + 1 + 6);
        }
    }
}

TEST_F(EditorPanelsTest, UtilityFramesHaveTheirTitlesContentAndLook) {
    // Two documents, because the film strip's frame is not shown for a single one.
    open({jpeg("one.jpg"), jpeg("two.jpg")});
    const struct {
        Tool25* frame;
        const char* title;
        QWidget* content;
    } frames[] = {
        {utility->histogram(), "Histogram", utility->histogram()->inspector()},
        {utility->filmstrip(), "Filmstrip", utility->filmstrip()->filmStrip()},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(f.title);
        Tool25& frame = *f.frame;
        ASSERT_TRUE(frame.isVisible());
        EXPECT_EQ(frame.header()->titleLabel->text(), f.title);
        EXPECT_EQ(f.content->parentWidget(), frame.body());
        EXPECT_EQ(frame.body()->contentLayout()->indexOf(f.content), 0);
        EXPECT_TRUE(f.content->property("tool25Body").toBool());
        EXPECT_EQ(frame.height(), 120);
        EXPECT_GE(frame.minimumHeight(), 120);
        EXPECT_EQ(frame.header()->height(), 30);
        EXPECT_EQ(frame.header()->closeButton->property("iconId").toString(), "closeButton");

        const QImage picture = rendered(frame);
        const int middle = frame.width() / 2;
        // Row 15 lies halfway down the 30 px header, and row 31 just below it, in the body's edge
        // above the content.
        EXPECT_EQ(QColor(picture.pixel(middle, 15)), QColor(55, 55, 55)) << "the header";
        EXPECT_EQ(QColor(picture.pixel(middle, 31)), QColor(42, 42, 42)) << "the body's margin";
    }
    EXPECT_EQ(utility->filmstrip()->filmStrip()->objectName(), "FilmStrip");
}

TEST_F(EditorPanelsTest, EachCloseButtonRunsItsCommandAndNothingElse) {
    open({jpeg("one.jpg"), jpeg("two.jpg")});
    const struct {
        const char* name;
        Tool25* closed;
        Tool25* kept;
        // Applied to a copy of the state to predict what the click should leave. Comparing whole
        // states then also catches a change to any field not named here.
        std::function<void(UIState&)> change;
    } cases[] = {
        {"filmstrip", utility->filmstrip(), utility->histogram(),
         [](UIState& s) { s.editor.panels.filmstrip = s.editor.panels.filmstripSaved = false; }},
        {"histogram", utility->histogram(), utility->filmstrip(),
         [](UIState& s) { s.editor.panels.histogram = s.editor.panels.histogramSaved = false; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both frames are switched on again for each case, since the case before closed one of
        // them and cleared its saved flag as well.
        ui().editor.panels.filmstrip = ui().editor.panels.filmstripSaved = true;
        ui().editor.panels.histogram = ui().editor.panels.histogramSaved = true;
        publish();
        ASSERT_TRUE(c.closed->isVisible());
        UIState expected = ui();
        c.change(expected);
        // Opening and the publish() above have already counted; from here on only the click
        // should.
        publications = 0;
        const std::size_t edits = published.size();
        const std::size_t records = current().historyRecords.size();

        QTest::mouseClick(c.closed->header()->closeButton, Qt::LeftButton);
        ASSERT_TRUE(pumpUntil([&] { return publications > 0; }, std::chrono::seconds(5)));
        // Waits a little after the first publication, so that a second one following it would be
        // counted and fail the check for exactly one.
        pumpFor(Ms(50));
        EXPECT_EQ(publications, 1);
        EXPECT_TRUE(ui() == expected) << "only the frame's two flags changed";
        EXPECT_FALSE(c.closed->isVisible());
        EXPECT_TRUE(c.kept->isVisible());
        EXPECT_EQ(published.size(), edits) << "no edit published";
        EXPECT_EQ(current().historyRecords.size(), records);
        EXPECT_EQ(session().documentCount(), 2);
    }
}

// ---- the client area ----

TEST_F(EditorPanelsTest, CropModeShowsTheCropWrapperInPlaceOfThePreview) {
    // Before any publication both are shown, as created.
    {
        // This panel is never shown, so isVisible() would be false for both children; isHidden()
        // tells whether either was hidden explicitly.
        ClientPanel fresh;
        EXPECT_FALSE(fresh.previewPanel()->isHidden());
        EXPECT_FALSE(fresh.cropWrapper()->isHidden());
        QHBoxLayout& layout = *qobject_cast<QHBoxLayout*>(fresh.layout());
        EXPECT_EQ(layout.contentsMargins(), QMargins());
        EXPECT_EQ(layout.itemAt(0)->widget(), fresh.previewPanel());
        EXPECT_EQ(layout.itemAt(1)->widget(), fresh.cropWrapper());
        EXPECT_EQ(fresh.previewPanel()->layout()->contentsMargins(), QMargins());
        EXPECT_EQ(fresh.previewPanel()->layout()->itemAt(0)->widget(), fresh.previewPanel()->imageView());
    }
    // The second document keeps the film strip on show during crop mode and gives the end of the
    // test something to switch to.
    open({jpeg("one.jpg"), jpeg("two.jpg")});
    EXPECT_TRUE(client->previewPanel()->isVisible());
    EXPECT_FALSE(client->cropWrapper()->isVisible());
    EXPECT_EQ(client->previewPanel()->imageView()->size(), client->size());

    // The crop tool's header button enters crop mode.
    tools->cropTool()->header()->cropButton->click();
    // Lets the layout give the crop wrapper its size, which is compared with the client area's
    // below.
    QApplication::processEvents();
    ASSERT_TRUE(ui().editor.cropEditing);
    EXPECT_FALSE(client->previewPanel()->isVisible());
    EXPECT_TRUE(client->cropWrapper()->isVisible());
    EXPECT_TRUE(client->cropWrapper()->isEditorOpen());
    EXPECT_EQ(client->cropWrapper()->size(), client->size());
    EXPECT_FALSE(utility->histogram()->isVisible());
    EXPECT_TRUE(utility->filmstrip()->isVisible());

    // Leaving it, as the same button does, brings the preview back.
    tools->cropTool()->header()->cropButton->click();
    QApplication::processEvents();
    ASSERT_FALSE(ui().editor.cropEditing);
    EXPECT_TRUE(client->previewPanel()->isVisible());
    EXPECT_FALSE(client->cropWrapper()->isVisible());
    EXPECT_FALSE(client->cropWrapper()->isEditorOpen());
    EXPECT_TRUE(utility->histogram()->isVisible());

    // A document switch ends crop mode and with it the crop editor.
    UIStateStore::instance().setCropEditing(true, true);
    // Checked without processing events: the publication reaches the client panel within the call
    // itself.
    ASSERT_TRUE(client->cropWrapper()->isVisible());
    session().switchDocument(1);
    settle();
    EXPECT_TRUE(client->previewPanel()->isVisible());
    EXPECT_FALSE(client->cropWrapper()->isVisible());
}

} // namespace

// ---- a file that gives no picture ----

// Opened after a good image (as from the browser: the editor closed in between), an empty JPEG
// leaves nothing of the good one: the status bar says why it failed, the histogram counts nothing
// and a preset's thumbnail says it cannot be made instead of "Loading" for good.
TEST_F(EditorPanelsTest, AFileThatGivesNoPictureLeavesNothingOfThePreviousImage) {
    ui().editor.panels.statusBar = true;
    EditorStatusBar bar;
    bar.show();
    DeferredImage_Rendered_Preset preset("any preset", DeferredImage::Config{QSize(60, 40)});
    preset.show();
    // As the presets list does: each request for thumbnails refreshes the preset's.
    subscriptions_ += UIStateStore::instance().uiStateSubject().subscribe([&](const UIState& state) {
        if (state.editor.presetRenderRequested) preset.refresh();
    });
    // Joins the texts of all the bar's labels, so a test can look for a message without knowing
    // which label shows it. The separator keeps the end of one text and the start of the next from
    // matching together.
    const auto barTexts = [&] {
        QStringList texts;
        for (const QLabel* label : bar.findChildren<QLabel*>()) texts << label->text();
        return texts.join('|');
    };
    HistogramInspector& histogram = *utility->histogram()->inspector();
    // Adds up every bin of every channel; zero means that no pixel is counted in any of them.
    const auto counted = [&] {
        double sum = 0;
        for (const Histogram::Channel& channel : histogram.histogram().channels) sum += arma::accu(channel);
        return sum;
    };

    open({jpeg("good.jpg")});
    publish();
    // These two waits must succeed before going on: had the good image never been shown and
    // counted, finding nothing of it later would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return barTexts().contains("good.jpg  RGB"); }, 60000)) << barTexts().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return counted() > 0; }, 60000)) << "the good image was never counted";

    const std::filesystem::path empty = folder() / "empty.jpg";
    // The temporary stream creates the file and closes it at the end of the statement, leaving it
    // with zero bytes.
    std::ofstream{empty};
    open({empty.string()});
    ASSERT_FALSE(session().openFailure().empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return barTexts().contains("empty.jpg could not be opened: "); }, 10000))
        << barTexts().toStdString();
    // Read only after the wait for the failure message, when the bar has had its chance to replace
    // the old text.
    EXPECT_FALSE(barTexts().contains("good.jpg")) << barTexts().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return counted() == 0; }, 10000)) << "the good image's counts are still shown";
    EXPECT_TRUE(QTest::qWaitFor([&] { return preset.statusText() == DeferredImage::statusTextFor(DeferredImage::LoadFailed); },
                                10000))
        << preset.statusText().toStdString();
    // A count of zero may be seen while a computation for the good image is still running. The
    // pause gives its result time to arrive, and the count is then checked once more.
    QTest::qWait(300);
    EXPECT_EQ(counted(), 0) << "a computation of the good image came in late";
}
