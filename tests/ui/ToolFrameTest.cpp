// The side-panel tool frame driven as a user would (QTest under the offscreen platform) with the
// real settings of the test's private data home: the header and body, the saved expanded state,
// the body fade, the styling error, header widgets, the utility frames and the meta-objects.
#include "ui/Tool.h"
#include "ui/Tool25.h"
#include "ui/ToolHeader.h"
#include "ui/widgets/IconButton.h"

#include "app/Paths.h"
#include "app/Settings.h"

#include "PictureCompare.h"
#include "UiTestSupport.h"
#include "support/ConsoleCapture.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

using namespace lumivant;
namespace fs = std::filesystem;

namespace {

// The smallest real tool: one label in its body.
class ProbeTool : public Tool {
public:
    // The defaults give an ordinary collapsible tool standing alone. The name matters, as the open
    // state is stored under it.
    ProbeTool(std::string name, StylingCode styling = StylingCode::Single, bool collapsible = true)
        : Tool(styling, collapsible), name_(std::move(name)) {}
    void addContents() override {
        ++contentsBuilt;
        bodyLayout()->addWidget(new QLabel(QStringLiteral("content")));
    }
    // True only if addContents ran exactly once before this call, so one flag covers both the
    // order and a double build.
    void setupControls() override { setupAfterContents = contentsBuilt == 1; }
    // The key of the tool in the settings map. Two tools with the same name would share one saved
    // state.
    std::string toolName() const override { return name_; }

    int contentsBuilt = 0;
    bool setupAfterContents = false;

private:
    std::string name_;
};

std::unique_ptr<ProbeTool> shownTool(const std::string& name, StylingCode styling = StylingCode::Single,
                                     bool collapsible = true) {
    auto tool = std::make_unique<ProbeTool>(name, styling, collapsible);
    // Called on the finished object, because virtual calls made while the Tool base is being
    // constructed would not reach the overrides in ProbeTool.
    tool->init();
    // A fixed width keeps the header wide enough for free space at its middle, where clickHeader
    // presses.
    tool->setFixedWidth(250);
    tool->show();
    // Lets the pending layout and show events run, so that sizes and visibility can be read by the
    // caller.
    QApplication::processEvents();
    return tool;
}

// A press on the free area of the header, right of the title.
void clickHeader(ToolHeader& header, Qt::MouseButton button = Qt::LeftButton) {
    // The middle of the header lies between the title on the left and the buttons gathered on the
    // right. A press on a button would be taken by that button and toggle nothing.
    QTest::mouseClick(&header, button, {}, QPoint(header.width() / 2, header.height() / 2));
    QApplication::processEvents();
}

// What a fresh settings object reads from settings.json for the name; empty when absent.
std::optional<bool> storedOnDisk(const std::string& name) {
    // A separate object and not Settings::instance(), so the answer comes from the file and not
    // from what the running program holds in memory.
    Settings fromDisk;
    fromDisk.load();
    const auto& open = fromDisk.ui.editor.tools.open;
    // Absent and false are different answers here: a tool never toggled has no entry, a collapsed
    // one has the entry false.
    if (const auto found = open.find(name); found != open.end()) return found->second;
    return std::nullopt;
}

// The arrow as drawn over its header.
QImage arrowPicture(Tool& tool) {
    // The whole tool is rendered and the label's rectangle cut out, so the arrow is seen on the
    // header's background. The position is mapped because the label lies inside the header.
    const QLabel& arrow = *tool.header()->arrowLabel;
    return test::rendered(tool).copy(QRect(arrow.mapTo(&tool, QPoint(0, 0)), arrow.size()));
}

// The body's opacity: 1 without an effect.
double bodyOpacity(const Tool& tool) {
    // The cast gives null both without an effect and with one of another kind; either way the body
    // counts as fully opaque.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(tool.body()->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

int runningFades(const Tool& tool) {
    // The search covers the whole object tree below the tool, so a fade is counted wherever in it
    // the animation is parented. Finished animations that still exist are not counted.
    int running = 0;
    for (auto* animation : tool.findChildren<QPropertyAnimation*>())
        running += animation->state() == QAbstractAnimation::Running ? 1 : 0;
    return running;
}

// Each test uses a tool name of its own. The file written by one test may stay, but its entries do
// not concern the next.
class ToolFrame : public ::testing::Test {
protected:
    void SetUp() override {
        test::styledApplication();
        // Empties the map in memory and leaves the file alone. A name without an entry counts as
        // expanded, so tools start open.
        Settings::instance().ui.editor.tools.open.clear();
    }
};

TEST_F(ToolFrame, HeaderAndBodyAreBuiltAsTheSheetExpects) {
    auto tool = shownTool("Frame Build Tool", StylingCode::Top);
    ToolHeader& header = *tool->header();
    EXPECT_EQ(header.height(), 40);
    EXPECT_EQ(header.objectName(), "toolHeader");
    EXPECT_EQ(header.arrowLabel->objectName(), "arrowLabel");
    EXPECT_EQ(header.titleLabel->text(), "Tool header");
    // Without this attribute a plain QWidget subclass does not paint the background its style
    // sheet gives it.
    EXPECT_TRUE(header.testAttribute(Qt::WA_StyledBackground));
    EXPECT_TRUE(tool->testAttribute(Qt::WA_StyledBackground));
    // The styling code reaches the sheet as a dynamic property. It is checked on both tool and
    // header, as each is styled separately.
    EXPECT_EQ(tool->property("position").toString(), "top");
    EXPECT_EQ(header.property("position").toString(), "top");
    EXPECT_EQ(tool->property("tool25Body").toBool(), true);
    EXPECT_EQ(tool->contentsBuilt, 1);
    // Both calls come from init, and the contents must exist before the controls are wired up.
    EXPECT_TRUE(tool->setupAfterContents);

    EXPECT_EQ(tool->bodyLayout()->contentsMargins(), QMargins(25, 25, 25, 25));
    EXPECT_EQ(tool->bodyLayout()->spacing(), 10);
    EXPECT_EQ(tool->body()->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(tool->body()->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);

    struct Button {
        QAbstractButton* button;
        const char* iconId;
        const char* tooltip;
        bool checkable, visible;
    };
    // The rows are in the expected order from left to right, which the second loop checks. The
    // switch has no icon id, hence the null pointer that skips the icon checks.
    const Button buttons[] = {
        {header.cropButton, "cropButton", "Crop", true, false},
        {header.rotateButton, "rotateButton", "Rotate 90 degrees", true, false},
        {header.resetButton, "resetButton", "Reset tool settings to the defaults", false, true},
        {header.lockButton, "lockButton", "Prevent applying Preset Settings", true, false},
        {header.onOffSwitch, nullptr, "Tool On/Off", true, true},
    };
    // One less than the smallest valid x, so the first button passes even at the left edge.
    int previousRight = -1;
    for (const Button& b : buttons) {
        SCOPED_TRACE(b.tooltip);
        EXPECT_EQ(b.button->toolTip(), b.tooltip);
        EXPECT_EQ(b.button->isCheckable(), b.checkable);
        // Read before this same loop shows the button, so it still reports the initial state.
        EXPECT_EQ(b.button->isVisible(), b.visible);
        EXPECT_FALSE(b.button->isChecked());
        if (b.iconId) {
            EXPECT_EQ(b.button->property("iconId").toString(), b.iconId);
            EXPECT_TRUE(b.button->property("iconButton22").toBool());
        }
        // Hidden widgets get no place in a layout. All buttons are shown, and the events processed
        // after the loop, so that the positions compared next are real.
        b.button->setVisible(true);
    }
    QApplication::processEvents();
    for (const Button& b : buttons) {
        EXPECT_GT(b.button->x(), previousRight) << b.tooltip << ": the buttons stand in order, the switch last";
        previousRight = b.button->geometry().right();
    }
    EXPECT_EQ(header.onOffSwitch->text(), "");
    EXPECT_GT(header.resetButton->x(), header.width() / 2) << "the buttons gather at the right edge";
    EXPECT_LT(header.titleLabel->x(), header.width() / 2);
    EXPECT_LT(header.arrowLabel->x(), header.titleLabel->x());

    // Default-constructible through the meta-type system.
    EXPECT_NE(QMetaType::fromType<ToolHeader>().iface()->defaultCtr, nullptr);
    // create returns an untyped pointer to a new object that the caller owns; the unique_ptr
    // deletes it.
    std::unique_ptr<ToolHeader> plain(static_cast<ToolHeader*>(QMetaType::fromType<ToolHeader>().create()));
    EXPECT_EQ(plain->property("position").toString(), "single");
    EXPECT_EQ(plain->property("expanded").toString(), "true");
    // isHidden and not isVisible: this header was never shown, so isVisible would be false
    // whatever its arrow's own state.
    EXPECT_FALSE(plain->arrowLabel->isHidden());
}

TEST_F(ToolFrame, HeaderClickCollapsesAndSavesAtOnceAndARestartStartsCollapsed) {
    const std::string name = "Frame Click Tool";
    auto tool = shownTool(name);
    ToolHeader& header = *tool->header();
    ASSERT_TRUE(tool->body()->isVisible()) << "a name not stored counts as expanded";
    EXPECT_EQ(header.property("expanded").toString(), "true");
    // Showing a tool must not write its default state. The entry appears with the first toggle.
    EXPECT_FALSE(storedOnDisk(name).has_value());

    // Reset button and switch take their presses; the tool keeps its state and stores nothing.
    QTest::mouseClick(header.resetButton, Qt::LeftButton);
    QTest::mouseClick(header.onOffSwitch, Qt::LeftButton);
    // Any delayed reaction to the two clicks has to arrive before the state is checked.
    QApplication::processEvents();
    EXPECT_TRUE(tool->body()->isVisible());
    EXPECT_FALSE(storedOnDisk(name).has_value());

    clickHeader(header);
    EXPECT_FALSE(tool->body()->isVisible());
    EXPECT_EQ(header.property("expanded").toString(), "false");
    // Read right after the click, with no explicit save in between, so the toggle itself must have
    // written the file.
    EXPECT_EQ(storedOnDisk(name), std::optional<bool>(false)) << "saved before any shutdown";

    // A restart: the settings are read back from disk, a new tool starts collapsed.
    tool.reset();
    // Memory is emptied before the load, so the collapsed start can come from the file alone.
    Settings::instance().ui.editor.tools.open.clear();
    Settings::instance().load();
    auto again = shownTool(name);
    EXPECT_FALSE(again->body()->isVisible());
    EXPECT_EQ(again->header()->property("expanded").toString(), "false");
    // The drawing must be close to the right-pointing arrow, within 2, and closer to it than to
    // the other one. The second comparison guards against the two pictures being so alike that the
    // limit accepts both.
    const QImage arrow = arrowPicture(*again);
    EXPECT_LE(test::differenceFromPicture(arrow, ":/icons/ArrowRight.png"), 2);
    EXPECT_LT(test::differenceFromPicture(arrow, ":/icons/ArrowRight.png"),
              test::differenceFromPicture(arrow, ":/icons/ArrowDown.png"));

    // A click on the collapsed tool's buttons does not expand it; the right button toggles.
    QTest::mouseClick(again->header()->resetButton, Qt::LeftButton);
    // The same rule as for the expanded tool, now from the other side: a button press must not
    // open the body.
    QApplication::processEvents();
    EXPECT_FALSE(again->body()->isVisible());
    clickHeader(*again->header(), Qt::RightButton);
    EXPECT_TRUE(again->body()->isVisible());
    // The stored entry is overwritten with true and not removed, although a missing entry would
    // count as expanded too.
    EXPECT_EQ(storedOnDisk(name), std::optional<bool>(true));
    const QImage down = arrowPicture(*again);
    EXPECT_LE(test::differenceFromPicture(down, ":/icons/ArrowDown.png"), 2);
    EXPECT_LT(test::differenceFromPicture(down, ":/icons/ArrowDown.png"),
              test::differenceFromPicture(down, ":/icons/ArrowRight.png"));
}

TEST_F(ToolFrame, AToolThatIsNotCollapsibleIsItsHeaderAlone) {
    const std::string name = "Frame Header Only Tool";
    auto tool = shownTool(name, StylingCode::Bottom, false);
    // Nothing to expand, so no arrow; the "expanded" property below is "false" for the same
    // reason.
    EXPECT_TRUE(tool->header()->arrowLabel->isHidden());
    EXPECT_FALSE(tool->body()->isVisible());
    EXPECT_EQ(tool->header()->property("expanded").toString(), "false");
    clickHeader(*tool->header());
    EXPECT_FALSE(tool->body()->isVisible());
    EXPECT_FALSE(storedOnDisk(name).has_value()) << "its header click stores nothing";
    // Looks in memory as well. An entry kept there could be written out by the next save of
    // another tool.
    EXPECT_EQ(Settings::instance().ui.editor.tools.open.count(name), 0u);
}

TEST_F(ToolFrame, AFailedSaveStillCollapsesTheToolAndIsLogged) {
    const std::string name = "Frame Unsaved Tool";
    auto tool = shownTool(name);
    const fs::path file = paths::settingsFile();
    // The file has to go first, because a directory cannot be created where a regular file stands.
    // With a folder at that path, opening it for writing fails.
    fs::remove(file);
    fs::create_directories(file); // a folder where the file belongs
    std::string out;
    {
        // The capture surrounds just the click, and its text is copied out before it ends, as the
        // checks come later.
        test::ConsoleCapture console;
        clickHeader(*tool->header());
        out = console.text();
    }
    // The folder is removed at once, so that later tests can write their settings at this path
    // again.
    fs::remove_all(file);
    EXPECT_FALSE(tool->body()->isVisible());
    // The choice holds in memory although the file could not be written, so the tool and the
    // settings object still agree.
    EXPECT_FALSE(Settings::instance().isToolOpen(name));
    EXPECT_NE(out.find("*ERROR* [Settings] Settings saving error"), std::string::npos) << out;
}

TEST_F(ToolFrame, TheBodyFadesOnlyWhenTheFlagChangesAndTheHeaderIsNeverDimmed) {
    auto tool = shownTool("Frame Fade Tool");
    // The same value the body already has, so neither an animation nor an effect may be created.
    tool->setToolEnabled(true);
    EXPECT_EQ(runningFades(*tool), 0) << "a fresh body is already enabled";
    EXPECT_EQ(tool->body()->graphicsEffect(), nullptr);
    EXPECT_TRUE(tool->body()->isEnabled());

    // Called twice in a row on purpose: starting a second fade would raise the count to 2.
    tool->setToolEnabled(false);
    tool->setToolEnabled(false);
    EXPECT_EQ(runningFades(*tool), 1) << "the second call changes nothing";
    // The body stops taking input immediately, while the fade is still running.
    EXPECT_FALSE(tool->body()->isEnabled());
    EXPECT_TRUE(tool->header()->isEnabled());
    // The switch lives in the header and must stay usable, or a disabled tool could not be
    // switched on again.
    EXPECT_TRUE(tool->header()->onOffSwitch->isEnabled());
    // Waits on the animation's state and not for a fixed time; 20 seconds is just the limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return runningFades(*tool) == 0; }, 20000));
    // A disabled body stays visible at 0.4. The tolerance allows for floating-point steps in the
    // animation.
    EXPECT_NEAR(bodyOpacity(*tool), 0.4, 1e-6);
    EXPECT_EQ(tool->header()->graphicsEffect(), nullptr);
    EXPECT_EQ(runningFades(*tool), 0);

    tool->setToolEnabled(true);
    EXPECT_TRUE(tool->body()->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return runningFades(*tool) == 0; }, 20000));
    // The helper gives 1 both for an effect at full opacity and for no effect, so either ending is
    // accepted.
    EXPECT_NEAR(bodyOpacity(*tool), 1.0, 1e-6);
}

TEST_F(ToolFrame, StylingCodesGivePositionsAndAnInvalidOneIsLogged) {
    // Kept as plain integers, since 4 and -1 have no position and are cast to the enum below. A
    // null position means that an error is expected.
    const struct {
        int code;
        const char* position;
    } cases[] = {{0, "top"}, {1, "middle"}, {2, "bottom"}, {3, "single"}, {4, nullptr}, {-1, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        std::string out;
        // Declared outside the inner braces, so the tool outlives the capture that covers its
        // construction.
        std::unique_ptr<ProbeTool> tool;
        {
            test::ConsoleCapture console;
            tool = shownTool("Frame Styling Tool", static_cast<StylingCode>(c.code));
            out = console.text();
        }
        const bool logged = out.find("*ERROR* [UI] Tool styling is invalid (construct)") != std::string::npos;
        // Works both ways: the invalid codes must log the error and the four valid ones must not.
        EXPECT_EQ(logged, c.position == nullptr) << out;
        // For an invalid code the property is missing altogether, not empty, so no position rule
        // in the sheet can match.
        EXPECT_EQ(tool->property("position").isValid(), c.position != nullptr);
        EXPECT_EQ(tool->header()->property("position").isValid(), c.position != nullptr);
        if (c.position) {
            EXPECT_EQ(tool->property("position").toString(), c.position);
        }
        // Otherwise complete.
        EXPECT_TRUE(tool->body()->isVisible());
        // The error does not stop the building: the body is shown and filled as for a valid code.
        EXPECT_EQ(tool->contentsBuilt, 1);
    }
}

TEST_F(ToolFrame, HeaderWidgetsStandLeftOfTheButtonsTheLaterFirst) {
    auto tool = shownTool("Frame Widgets Tool");
    ToolHeader& header = *tool->header();
    auto* first = new IconButton("iconButton22", "likeButton");
    auto* second = new IconButton("iconButton22", "addButton");
    // Each widget added goes in front of the earlier ones. From left to right the header then
    // reads title, second, first, reset button.
    header.addHeaderWidget(first);
    header.addHeaderWidget(second);
    QApplication::processEvents();
    EXPECT_LT(second->x(), first->x());
    EXPECT_LT(first->x(), header.resetButton->x());
    EXPECT_GT(second->x(), header.titleLabel->geometry().right());

    // A press on a header widget is the widget's own.
    QTest::mouseClick(first, Qt::LeftButton);
    // Had the press reached the header as well, the body would be collapsed after this.
    QApplication::processEvents();
    EXPECT_TRUE(tool->body()->isVisible());
}

TEST_F(ToolFrame, TheSheetPaintsHeaderBodyAndTitleInAColumn) {
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    // Created with plain new, because the layout hands it to the column, which deletes it.
    auto* tool = new ProbeTool("Frame Look Tool", StylingCode::Top);
    tool->init();
    tool->header()->titleLabel->setText(QStringLiteral("Look"));
    layout->addWidget(tool);
    // Takes up the height left over in the 300 pixels, so the tool is not stretched.
    layout->addStretch();
    column.setFixedSize(250, 300);
    column.show();
    QApplication::processEvents();
    const QImage picture = test::rendered(column);
    // Half way across and 20 down in a header 40 high, clear of the short title and the buttons.
    const QPoint inHeader = tool->header()->mapTo(&column, QPoint(tool->width() / 2, 20));
    // The body's contents start 25 pixels in, so 5, 5 shows bare background.
    const QPoint inBody = tool->body()->mapTo(&column, QPoint(5, 5));
    // The expected colours are those of the sheet's variables: 55 for _var_PanelHeader, 42 for
    // _var_Panel and, at the corner, 28 for _var_WorkspaceUnderlay.
    EXPECT_EQ(QColor(picture.pixel(inHeader)), QColor(55, 55, 55));
    EXPECT_EQ(QColor(picture.pixel(inBody)), QColor(42, 42, 42));
    EXPECT_EQ(QColor(picture.pixel(tool->mapTo(&column, QPoint(0, 0)))), QColor(28, 28, 28))
        << "rounded top corners show the underlay";
    EXPECT_EQ(tool->header()->titleLabel->palette().color(QPalette::WindowText), QColor(226, 226, 226));
    EXPECT_EQ(tool->header()->titleLabel->font().pixelSize(), 14);

    // The header's colour is the sheet's: change its rule and the pixel follows.
    const QString sheet = test::sheetWithToolHeaderBackground(QStringLiteral("rgb(1, 2, 3)"));
    // An empty sheet would change nothing on the column, and the pixel check would then fail for a
    // misleading reason.
    ASSERT_FALSE(sheet.isEmpty());
    // A sheet set on a widget takes precedence over the application's for everything inside it, so
    // the rest of the test program keeps its look.
    column.setStyleSheet(sheet);
    QApplication::processEvents();
    // Uses the same point as before, so the change in colour comes from the rule and not from the
    // place.
    EXPECT_EQ(QColor(test::rendered(column).pixel(inHeader)), QColor(1, 2, 3));
}

TEST_F(ToolFrame, UtilityFrames) {
    QWidget parent;
    // A child of the parent on the stack, which deletes it at the end of the test.
    auto* frame = new Tool25(&parent);
    EXPECT_EQ(frame->parent(), &parent);
    EXPECT_GE(frame->minimumHeight(), 120);
    EXPECT_EQ(frame->header()->closeButton->property("iconId").toString(), "closeButton");
    EXPECT_TRUE(frame->header()->closeButton->property("iconButton22").toBool());
    EXPECT_EQ(frame->body()->contentLayout()->contentsMargins(), QMargins(4, 4, 4, 4));
    parent.resize(300, 200);
    parent.show();
    QApplication::processEvents();
    // Read after the parent was shown and its events processed, since the layout gives the header
    // its height at that point.
    EXPECT_EQ(frame->header()->height(), 30);

}

} // namespace
