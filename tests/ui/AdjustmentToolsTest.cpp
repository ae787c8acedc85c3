// The developer, film compression, expand, vignette and output tools in a column as the tools
// panel stands them, driven as a user would (QTest, offscreen) over the real editing session on
// the OpenCL device, the catalog and the settings of the test's private data home.
#include "app/Settings.h"
#include "app/UIStateStore.h"
#include "catalog/CatalogRepository.h"
#include "ui/ToolHeader.h"
#include "ui/tools/ExpandTool.h"
#include "ui/tools/FilmCompressionTool.h"
#include "ui/tools/FilmDeveloperTool.h"
#include "ui/tools/OutputTool.h"
#include "ui/tools/VignetteTool.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/NamedComboBox.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/SliderTextInput.h"
#include "ui/widgets/StyleSheet.h"

#include "AdjustmentToolTestSupport.h"
#include "session/SessionTestSupport.h"
#include "session/StartedSessionProcess.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace lumivant;
using namespace lumivant::test;
namespace fs = std::filesystem;

namespace {

// Checks each tool against three things that must agree: what its controls show, what the session
// stores and what was published. A test loads an image through the session, drives a slider,
// switch, combo or reset button with synthetic input, then compares the stored state with the list
// of published edits. That list grows with each commit, so tests clear it just before the step
// they count. The environment is registered here during static initialisation, because GoogleTest
// must know it before the tests run; GoogleTest takes ownership of the pointer, and the variable
// exists only to make the call at namespace scope.
const auto* const startedProcess =
    ::testing::AddGlobalTestEnvironment(new StartedSessionProcess("lumivant-adjustment-tools-test"));

// The five tools as the tools panel stands them, until that panel exists.
struct ToolColumn : ToolColumnWindow {
    // The order of the add calls fixes the indexes in `tools`: tests pair position 0 to 4 with
    // tables of expected values and treat index 4, the output tool, as the one without a switch. A
    // tool added or moved here needs those tables changed too.
    ToolColumn() {
        developer = add<FilmDeveloperTool>(StylingCode::Middle);
        compression = add<FilmCompressionTool>(StylingCode::Middle);
        expand = add<ExpandTool>(StylingCode::Middle);
        vignette = add<VignetteTool>(StylingCode::Middle);
        output = add<OutputTool>(StylingCode::Bottom);
        show();
    }

    // Plain observers: adding a tool to the window's layout makes the window its parent, so the
    // tools are deleted with the window.
    FilmDeveloperTool* developer;
    FilmCompressionTool* compression;
    ExpandTool* expand;
    VignetteTool* vignette;
    OutputTool* output;
};

class AdjustmentTools : public AdjustmentToolSessionTest {
protected:
    void SetUp() override {
        // The base runs first, so the style sheet is applied and the remembered open states are
        // cleared before a tool is built. A tool left collapsed by an earlier test would otherwise
        // fail the visibility checks.
        AdjustmentToolSessionTest::SetUp();
        column = std::make_unique<ToolColumn>();
    }
    void TearDown() override {
        // The tools go before the base tears down, while the session they were built over is still
        // set up.
        column.reset();
        AdjustmentToolSessionTest::TearDown();
    }

    // Held by pointer so that the widgets are built in SetUp and destroyed in TearDown, not with
    // the fixture object itself.
    std::unique_ptr<ToolColumn> column;
};

// An edit that differs from the defaults in every field the five tools show.
EditSettings distinctEdit() {
    // The slider values are repeated as literals in the `distinct` table of the undo test, and the
    // reset test relies on the fields without a slider, so a changed number here must be followed
    // there.
    EditSettings edit;
    edit.state = State::defaults();
    State& s = edit.state;
    // Positional initialisation, so the order must follow the struct. Each group starts with the
    // value, then its bounds: 10 in -100..100, -20 in -50..50, 70 in 0..100 and 30 in -100..100,
    // the order in which the developer's sliders show them.
    s.input.developer = {true, true, {10, -100, 100, -1, 1}, {-20, -50, 50, -.5f, .5f}, {70, 0, 100, 0, 1},
                         {30, -100, 100, -1, 1}};
    s.film_compression.enabled = true;
    s.film_compression.impact.value = 80;
    s.film_compression.white_point.value = 90;
    s.film_compression.range.value = 40;
    s.film_compression.color_density.value = 20;
    s.expand.enabled = true;
    s.expand.blacks.value = 5;
    s.expand.whites.value = 110;
    // Mode 1, which the combo shows as its second item, and an impact of 0.5, which has no control
    // of its own.
    s.expand.value = {1, 0.5f};
    s.vignette_options.enabled = true;
    s.vignette_options.exposure.value = -1.5f;
    s.vignette_options.gradient.size.value = 30;
    s.vignette_options.gradient.feather.value = 60;
    s.vignette_options.ratio.value = 25;
    s.vignette_options.position.coord = {0.25f, -0.5f};
    // No vignette slider shows this opacity. The non-default 70 lets the reset test prove that a
    // reset leaves it alone.
    s.vignette_options.opacity.value = 70;
    s.output.opacity.value = 40;
    s.output.space_active = false;
    return edit;
}

TEST_F(AdjustmentTools, NamesTitlesHeadersAndSavedExpandedState) {
    const struct {
        Tool* tool;
        const char* name;
        const char* title;
        bool hasSwitch;
    } cases[] = {
        {column->developer, "Film Developer Tool", "Film Developer", true},
        {column->compression, "Film Compression Tool", "Film Compression", true},
        {column->expand, "Expand Tool", "Expand", true},
        {column->vignette, "Vignette Tool", "Vignette", true},
        {column->output, "Output Tool", "Output", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ToolHeader& header = *c.tool->header();
        EXPECT_EQ(c.tool->toolName(), c.name);
        EXPECT_EQ(header.titleLabel->text(), c.title);
        // isVisible is true only if every ancestor is shown as well, so these checks depend on the
        // column having shown its window.
        EXPECT_EQ(header.onOffSwitch->isVisible(), c.hasSwitch);
        EXPECT_TRUE(header.resetButton->isVisible());
        EXPECT_FALSE(header.lockButton->isVisible());
        EXPECT_EQ(c.tool->property("position").toString(), c.tool == column->output ? "bottom" : "middle");

        ASSERT_TRUE(c.tool->body()->isVisible());
        // A click on the header collapses the body; the assertion above makes sure that it started
        // open.
        QTest::mouseClick(&header, Qt::LeftButton, {}, QPoint(header.width() / 2, header.height() / 2));
        EXPECT_FALSE(c.tool->body()->isVisible());
        // A separate object loaded from disk proves that the click was saved, which the shared
        // in-memory instance could not show.
        Settings fromDisk;
        fromDisk.load();
        EXPECT_FALSE(fromDisk.isToolOpen(c.name));
        // Separates a stored "closed" from an absent entry; SetUp had emptied the map, so the
        // entry comes from this click.
        EXPECT_EQ(fromDisk.ui.editor.tools.open.count(c.name), 1u);
    }
    // No tool committed anything for a header click.
    EXPECT_TRUE(published.empty());
}

TEST_F(AdjustmentTools, EverySliderTakesItsRangeDefaultAndZeroOffset) {
    const struct {
        Tool* tool;
        const char* caption;
        float minimum, maximum, defaultValue, zero;
    } cases[] = {
        {column->developer, "Contrast Boost", -100, 100, 0, 0},
        {column->developer, "Gamma Correction", -50, 50, 0, 0},
        {column->developer, "Color Separation", 0, 100, 100, 100},
        {column->developer, "Color Boost", -100, 100, 0, 0},
        {column->compression, "Impact", 0, 100, 60, 0},
        {column->compression, "White Point", 50, 120, 100, 100},
        {column->compression, "Tonal Range", 0, 100, 30, 50},
        {column->compression, "Color Density", 0, 100, 50, 50},
        {column->expand, "Black Point", -20, 30, 0, 0},
        {column->expand, "White Point", 30, 120, 100, 100},
        {column->vignette, "Exposure", -2, 2, -0.25f, 0},
        {column->vignette, "Size", 0, 100, 50, 0},
        {column->vignette, "Feather", 0, 100, 100, 0},
        {column->vignette, "Aspect Ratio", -100, 100, 0, 0},
        {column->vignette, "Position X", -1, 1, 0, 0},
        {column->vignette, "Position Y", -1, 1, 0, 0},
        {column->output, "Total impact", 0, 100, 100, 100},
    };
    // Rows seen per tool, indexed as in `tools`. The table gives 4, 4, 2, 6 and 1.
    std::size_t perTool[5] = {};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tool->toolName()) + " / " + c.caption);
        SliderTextInput* input = sliderOf(*c.tool, QString::fromUtf8(c.caption));
        ASSERT_NE(input, nullptr);
        const Slider& slider = *input->slider();
        EXPECT_FLOAT_EQ(slider.minimum(), c.minimum);
        EXPECT_FLOAT_EQ(slider.maximum(), c.maximum);
        EXPECT_FLOAT_EQ(slider.defaultValue(), c.defaultValue);
        EXPECT_FLOAT_EQ(slider.zeroValue(), c.zero);
        EXPECT_FLOAT_EQ(input->value(), c.defaultValue) << "before any image the sliders show their defaults";
        // Adds 1 to the tally of the row's own tool and 0 to the other four.
        for (std::size_t i = 0; i < 5; ++i) perTool[i] += column->tools[i] == c.tool ? 1 : 0;
    }
    // The table covers every slider, in display order.
    for (std::size_t i = 0; i < 5; ++i) {
        // Catches a slider added to a tool without a row in the table: the body would then hold
        // more sliders than were tallied.
        EXPECT_EQ(column->tools[i]->body()->findChildren<SliderTextInput*>().size(), qsizetype(perTool[i]));
    }
    // valuesOf returns bare numbers in findChildren order, so the vignette's expected lists
    // elsewhere hold only while this order of captions does.
    std::vector<QString> captions;
    for (auto* input : column->vignette->body()->findChildren<SliderTextInput*>())
        captions.push_back(input->captionLabel()->text());
    EXPECT_EQ(captions, (std::vector<QString>{"Exposure", "Size", "Feather", "Aspect Ratio", "Position X",
                                              "Position Y"}));

    // Before any image: the vignette is off and dimmed; the others are off but not yet dimmed
    // (their body changes with the first image), the output is never dimmed.
    EXPECT_FALSE(column->vignette->header()->onOffSwitch->isChecked());
    EXPECT_FALSE(column->vignette->body()->isEnabled());
    EXPECT_TRUE(column->output->body()->isEnabled());
    const auto* mode = column->expand->colorModeCombo();
    EXPECT_EQ(mode->captionLabel()->text(), "Color Mode");
    // An assertion and not an expectation, since the item texts below mean nothing with another
    // count.
    ASSERT_EQ(mode->comboBox()->count(), 2);
    EXPECT_EQ(mode->comboBox()->itemText(0), "Normal");
    EXPECT_EQ(mode->comboBox()->itemText(1), "Luma");
    EXPECT_EQ(mode->comboBox()->currentIndex(), 0);
}

TEST_F(AdjustmentTools, TheColumnIsKeptAsPicturesBeforeAndWithAnImage) {
    const fs::path out = outputDir("adjustment-tools");
    EXPECT_TRUE(column->window.grab().save(QString::fromStdString((out / "column-no-image.png").string())));
    openWithEdit("shown.jpg", distinctEdit());
    // A picture grabbed during a fade would catch a half-transparent body, and the colour check
    // below would fail.
    EXPECT_TRUE(waitForFadesToEnd(column->window));
    const QImage withImage = column->window.grab().toImage();
    EXPECT_TRUE(withImage.save(QString::fromStdString((out / "column-with-image.png").string())));
    // Switched-on tools and the output tool show their bodies in the full panel colour.
    for (Tool* tool : column->tools) {
        // The grab covers the whole window, so the body's point is translated to window
        // coordinates. Using it as an image pixel assumes a device pixel ratio of 1.
        const QPoint inBody = tool->body()->mapTo(&column->window, QPoint(5, 5));
        EXPECT_EQ(QColor(withImage.pixel(inBody)), QColor(42, 42, 42)) << tool->toolName();
    }
}

TEST_F(AdjustmentTools, ImagesUndoAndRedoMoveEveryControlToTheImagesValues) {
    // Read before any image is opened, these serve later as the expected values for an image
    // without a stored edit.
    const std::vector<float> defaults[] = {valuesOf(*column->developer), valuesOf(*column->compression),
                                           valuesOf(*column->expand), valuesOf(*column->vignette),
                                           valuesOf(*column->output)};
    // The values of distinctEdit in slider order, one list per tool in column order.
    const std::vector<float> distinct[] = {
        {10, -20, 70, 30}, {80, 90, 40, 20}, {5, 110}, {-1.5f, 30, 60, 25, 0.25f, -0.5f}, {40}};
    // `want` must point to five lists in column order. The switch and the enabled body are checked
    // for the first four tools only, as the output tool has no switch.
    const auto expectShown = [&](const std::vector<float>* want, bool switchesOn, int mode) {
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(valuesOf(*column->tools[i]), want[i]) << column->tools[i]->toolName();
            if (i < 4) {
                EXPECT_EQ(column->tools[i]->header()->onOffSwitch->isChecked(), switchesOn);
                EXPECT_EQ(column->tools[i]->body()->isEnabled(), switchesOn);
            }
        }
        EXPECT_EQ(column->expand->colorModeCombo()->comboBox()->currentIndex(), mode);
    };

    const std::string a = writeTestJpeg(folder(), "a.jpg");
    const std::string b = writeTestJpeg(folder(), "b.jpg");
    const CatalogRepository& catalog = CatalogRepository::instance();
    // Only the first image gets a stored edit. Switching to the second must therefore bring back
    // the defaults, which shows that no value leaks from one document to the next.
    ASSERT_TRUE(catalog.saveEntryEdit(catalog.insertEntry(a), distinctEdit()));
    session().openImages({a, b}, "");
    settle();
    expectShown(distinct, true, 1);

    session().switchDocument(1);
    settle();
    expectShown(defaults, false, 0);

    session().switchDocument(0);
    settle();
    expectShown(distinct, true, 1);

    // One slider move (a press and its release), recorded; undo brings the image's value back,
    // redo the move.
    advance(Ms(2000));
    // Fraction 0 presses at x = 0, the slider's minimum, so Impact goes from 80 to 0, a value that
    // the undo loop can recognise.
    moveTo(*sliderOf(*column->compression, "Impact"), 0.0);
    EXPECT_FLOAT_EQ(stored().film_compression.impact.value, 0.0f);
    advance(Ms(2000));
    // Undoes until Impact leaves 0, so the test need not know how many history entries one press
    // and release make. canUndo ends the loop if the old value never returns, and the check after
    // it then fails.
    while (stored().film_compression.impact.value == 0.0f && history().canUndo()) {
        history().undo();
        settle();
    }
    expectShown(distinct, true, 1);
    // One redo is enough: it reapplies the entry whose undo ended the loop.
    history().redo();
    settle();
    EXPECT_FLOAT_EQ(sliderOf(*column->compression, "Impact")->value(), 0.0f);
}

TEST_F(AdjustmentTools, ADragCommitsEveryNewValueSuppressedAndNoToolRefreshes) {
    openPlain();
    // The tool starts off with a plain image, and a disabled body would ignore the drag.
    column->compression->header()->onOffSwitch->click();
    ASSERT_TRUE(stored().film_compression.enabled);
    published.clear();

    // Controls moved without a commit: a refresh of any tool would put them back.
    sliderOf(*column->compression, "Color Density")->setValue(77);
    sliderOf(*column->vignette, "Size")->setValue(12);
    sliderOf(*column->output, "Total impact")->setValue(33);

    SliderTextInput& impact = *sliderOf(*column->compression, "Impact");
    QSignalSpy actions(&impact, &SliderTextInput::valueAction);
    const int w = impact.slider()->width();
    // One press, five moves and a release. The last move repeats w / 2, so the hand rests before
    // letting go; the five different positions account for the minimum of five reports below.
    drag(impact, {w / 10, w / 5, w / 4, w / 3, w / 2, w / 2});
    ASSERT_GE(actions.size(), 5);
    EXPECT_EQ(published.size(), std::size_t(actions.size())) << "one commit per reported value";
    for (const EditSettings& e : published) {
        EXPECT_TRUE(e.suppress_refresh);
        EXPECT_EQ(e.change_kind, change_kind::film_state);
    }
    // The second argument of valueAction tells whether the value is to be saved: false while
    // dragging, true in the last report.
    EXPECT_FALSE(actions.front().at(1).toBool()) << "the drag's steps are reported unsaved";
    EXPECT_TRUE(actions.back().at(1).toBool());
    EXPECT_FLOAT_EQ(published.back().state.film_compression.impact.value, impact.value());
    EXPECT_FLOAT_EQ(stored().film_compression.impact.value, impact.value());

    // The tool's other controls were read with it; nothing was refreshed.
    EXPECT_FLOAT_EQ(stored().film_compression.color_density.value, 77.0f);
    // Still 12 in the control while the stored size stays at its default of 50: the compression
    // tool commits its own section only, and the vignette neither committed nor refreshed.
    EXPECT_FLOAT_EQ(sliderOf(*column->vignette, "Size")->value(), 12.0f);
    EXPECT_FLOAT_EQ(sliderOf(*column->output, "Total impact")->value(), 33.0f);
    EXPECT_FLOAT_EQ(stored().vignette_options.gradient.size.value, 50.0f);
}

TEST_F(AdjustmentTools, TheVignetteSwitchCommitsAndFadesTheBody) {
    openPlain();
    VignetteTool& vignette = *column->vignette;
    ASSERT_FALSE(vignette.body()->isEnabled());
    QTest::mouseClick(vignette.header()->onOffSwitch, Qt::LeftButton);
    // Exactly one commit for one click, so the switch must not report both a press and a toggle.
    ASSERT_EQ(published.size(), 1u);
    EXPECT_TRUE(published.back().suppress_refresh);
    EXPECT_TRUE(stored().vignette_options.enabled);
    EXPECT_TRUE(vignette.body()->isEnabled());
    EXPECT_TRUE(waitForFadesToEnd(vignette));
    EXPECT_NEAR(bodyOpacity(vignette), 1.0, 1e-6);

    QTest::mouseClick(vignette.header()->onOffSwitch, Qt::LeftButton);
    EXPECT_FALSE(stored().vignette_options.enabled);
    EXPECT_TRUE(waitForFadesToEnd(vignette));
    // 0.4 is the dimmed opacity that waitForFadesToEnd also expects for a disabled body; the two
    // numbers must change together.
    EXPECT_NEAR(bodyOpacity(vignette), 0.4, 1e-6);
    EXPECT_TRUE(vignette.header()->onOffSwitch->isEnabled()) << "the header is never dimmed";

    // A switched-off tool's sliders take no input.
    published.clear();
    SliderTextInput& size = *sliderOf(vignette, "Size");
    const float before = size.value();
    // The slider is disabled through its parent body, and QWidget discards mouse events sent to a
    // disabled widget, so neither the value nor the session may change.
    moveTo(size, 0.1);
    EXPECT_FLOAT_EQ(size.value(), before);
    EXPECT_TRUE(published.empty());
}

TEST_F(AdjustmentTools, ResetsRestoreTheirFieldsAndCommit) {
    EditSettings edit = distinctEdit();
    // Switched off, unlike the other tools, to show that this reset does not turn its stage on.
    edit.state.film_compression.enabled = false;
    openWithEdit("reset.jpg", edit);
    // Taken before the resets, as the reference for fields that must survive them.
    const State before = stored();

    column->developer->header()->resetButton->click();
    EXPECT_EQ(valuesOf(*column->developer), (std::vector<float>{0, 0, 100, 0}));
    EXPECT_TRUE(stored().input.developer.enabled) << "the switch is kept";
    EXPECT_TRUE(column->developer->header()->onOffSwitch->isChecked());
    EXPECT_FLOAT_EQ(stored().input.developer.color_contrast.value, 100);

    column->compression->header()->resetButton->click();
    EXPECT_EQ(valuesOf(*column->compression), (std::vector<float>{60, 100, 30, 50}));
    EXPECT_FALSE(stored().film_compression.enabled) << "a stage that was off stays off";
    EXPECT_FLOAT_EQ(stored().film_compression.range.value, 30);

    column->expand->header()->resetButton->click();
    // Unlike the other four, this reset also restores the switch and the colour mode, which is why
    // the tool ends up off, disabled and on the first item.
    EXPECT_EQ(stored().expand, State::defaults().expand) << "the whole default section";
    EXPECT_FALSE(column->expand->header()->onOffSwitch->isChecked());
    EXPECT_FALSE(column->expand->body()->isEnabled());
    EXPECT_EQ(column->expand->colorModeCombo()->comboBox()->currentIndex(), 0);

    column->output->header()->resetButton->click();
    EXPECT_FLOAT_EQ(stored().output.opacity.value, 100);
    EXPECT_FALSE(stored().output.space_active) << "the flags are kept";
    EXPECT_EQ(stored().output.false_colors, before.output.false_colors);

    column->vignette->header()->resetButton->click();
    // All six sliders return to their defaults, while the switch, the opacity of 70 and the mask
    // view are kept.
    EXPECT_EQ(valuesOf(*column->vignette), (std::vector<float>{-0.25f, 50, 100, 0, 0, 0}));
    EXPECT_TRUE(stored().vignette_options.enabled);
    EXPECT_FLOAT_EQ(stored().vignette_options.opacity.value, 70);
    EXPECT_EQ(stored().vignette_options.mask_view, before.vignette_options.mask_view);

    // One commit per reset button; openWithEdit had emptied the list.
    ASSERT_EQ(published.size(), 5u);
    for (const EditSettings& e : published) EXPECT_TRUE(e.suppress_refresh);
}

TEST_F(AdjustmentTools, ExpandColorModeCommitsItsValueAndKeepsAnUnknownOne) {
    EditSettings edit = distinctEdit();
    // Starts at mode 0 with impact 0.3, so that choosing item 1 must change both parts of the
    // value.
    edit.state.expand.value = {0, 0.3f};
    openWithEdit("mode.jpg", edit);
    ExpandTool& expand = *column->expand;
    ComboBox& combo = *expand.colorModeCombo()->comboBox();
    const std::vector<float> sliders = valuesOf(expand);

    const auto choose = [&](int index) {
        // Setting the index from code does not emit `activated`, hence the explicit emit.
        combo.setCurrentIndex(index);
        emit combo.activated(index); // as the popup does for a user's choice
    };
    choose(1);
    ASSERT_EQ(published.size(), 1u);
    // The choice writes the mode together with a full impact, so the stored 0.3 becomes 1.0.
    EXPECT_EQ(stored().expand.value, (states::Expand::Value{1, 1.0f}));
    EXPECT_EQ(stored().expand.blacks, edit.state.expand.blacks);
    EXPECT_EQ(valuesOf(expand), sliders);

    // The current item again: a commit again, impact back at 1.0.
    states::Expand changed = stored().expand;
    changed.value.impact = 0.2f;
    // Changes the impact behind the combo's back, which leaves its index at 1. Choosing 1 again is
    // then no index change, and only `activated` can trigger the commit.
    session().setExpand(changed, true, false);
    published.clear();
    choose(1);
    EXPECT_EQ(published.size(), 1u);
    EXPECT_FLOAT_EQ(stored().expand.value.impact, 1.0f);

    // A stored mode the combo does not know stays through a slider move.
    EditSettings unknown = distinctEdit();
    unknown.state.expand.value.mode = 7;
    openWithEdit("mode7.jpg", unknown);
    // Index 1 is left over from the choices above, as mode 7 has no item to select.
    EXPECT_EQ(combo.currentIndex(), 1) << "the item shown before";
    moveTo(*sliderOf(expand, "Black Point"), 0.2);
    ASSERT_FALSE(published.empty());
    // The slider's commit must carry the stored mode along; taking it from the combo would turn 7
    // into 1.
    EXPECT_EQ(stored().expand.value.mode, 7);
}

TEST_F(AdjustmentTools, ASliderMoveEndsCropModeAndWithoutADocumentStoresNothing) {
    openPlain();
    std::vector<bool> cropStates;
    // The callback writes to `cropStates` by reference, so the vector is declared before the
    // subscription and outlives it.
    rx::Disposable watch = UIStateStore::instance().uiStateSubject().subscribe(
        [&](const UIState& s) { cropStates.push_back(s.editor.cropEditing); });
    // Crop mode is on before the move, so the false read afterwards must come from the slider's
    // commit.
    UIStateStore::instance().setCropEditing(true, false);
    moveTo(*sliderOf(*column->output, "Total impact"), 0.8);
    EXPECT_FALSE(UIStateStore::instance().isCropEditing());
    ASSERT_FALSE(cropStates.empty());
    EXPECT_FALSE(cropStates.back());
    EXPECT_FALSE(published.empty());

    // The list is cleared after the documents are closed, so that only the coming slider move
    // could fill it.
    session().clearDocuments();
    published.clear();
    SliderTextInput& boost = *sliderOf(*column->output, "Total impact");
    const float before = boost.value();
    moveTo(boost, 0.2);
    // The output tool's body is never disabled, so its slider still follows the mouse with no
    // document to store into.
    EXPECT_NE(boost.value(), before) << "the control moves";
    EXPECT_TRUE(published.empty());
    EXPECT_FALSE(session().hasDocument());
}

TEST_F(AdjustmentTools, AStoredValueOutsideTheRangeShowsAtTheBoundAndStaysUntilItsSliderMoves) {
    EditSettings edit = distinctEdit();
    edit.state.film_compression.white_point.value = 150; // above its maximum 120
    edit.state.vignette_options.position.coord.x = 3;    // outside -1..1
    edit.state.vignette_options.position.coord.y = 1;
    // Handed to the session whole: the catalog's reader would clamp the white point on reading.
    openPlain("outside.jpg");
    // Stored as given, with 150 and 3 intact; only the controls limit what they show, to 120 and
    // 1.
    session().applyEditSettings(edit, true, false);
    settle();
    published.clear();
    SliderTextInput& white = *sliderOf(*column->compression, "White Point");
    EXPECT_FLOAT_EQ(white.value(), 120);
    EXPECT_FLOAT_EQ(sliderOf(*column->vignette, "Position X")->value(), 1);
    EXPECT_FLOAT_EQ(stored().film_compression.white_point.value, 150) << "a refresh never commits";
    EXPECT_TRUE(published.empty());

    // Moves a neighbour in the same tool. The tool's commit must keep the stored 150 and not write
    // back the 120 that the White Point slider shows.
    moveTo(*sliderOf(*column->compression, "Impact"), 0.5);
    moveTo(*sliderOf(*column->vignette, "Position Y"), 0.5);
    EXPECT_FLOAT_EQ(stored().film_compression.white_point.value, 150);
    EXPECT_FLOAT_EQ(stored().vignette_options.position.coord.x, 3);
    // Position Y started at 1 and was pressed at mid-width, so its own half of the coordinate
    // changes while x stays at 3.
    EXPECT_LT(stored().vignette_options.position.coord.y, 1);

    // Now its own slider moves: a quarter of 50..120 is about 67, and this value replaces the
    // stored 150.
    moveTo(white, 0.25);
    EXPECT_FLOAT_EQ(stored().film_compression.white_point.value, white.value());
    EXPECT_LT(white.value(), 120);
}

TEST_F(AdjustmentTools, ConnectionStringsResolveWithAndWithoutBlanks) {
    // Strings written with blanks resolve once Qt normalises them.
    SliderTextInput sender(QStringLiteral("probe"));
    for (Tool* tool : column->tools) {
        // The leading 2 and 1 are the codes that Qt's SIGNAL and SLOT macros put before a
        // signature; written out here, they let the test control the blanks exactly.
        EXPECT_TRUE(QObject::connect(&sender, "2valueAction(bool,bool)", tool, "1handleValueAction(bool, bool)"));
        EXPECT_TRUE(QObject::connect(&sender, "2valueAction(bool, bool)", tool, "1handleValueAction (bool, bool)"));
    }
    // A document must be open, since a commit without one publishes nothing.
    openPlain();
    emit sender.valueAction(true, false);
    // Qt keeps duplicate connections unless told otherwise, so one emit calls each tool's slot
    // twice: 2 x 5 = 10 commits. A string that failed to resolve would lower the count.
    EXPECT_EQ(published.size(), 2u * column->tools.size()) << "every connection commits its tool";
}

} // namespace
