// The browser and editor workspaces of the real main window on the tests' private Xvfb, with the
// program's services connected as start-up connects them: the frame every workspace shares (rows,
// columns, gaps and side-panel widths as laid out on screen), and the editor's left column
// following editor.panels.function.
#include "ui/MainWindow.h"

#include "app/Settings.h"
#include "app/UIStateStore.h"
#include "ui/BrowserStatusBar.h"
#include "ui/EditorStatusBar.h"
#include "ui/lists/BrowserImageList.h"
#include "ui/lists/PresetList.h"
#include "ui/lists/SnapshotList.h"
#include "ui/organiser/FunctionPanel_Browser.h"
#include "ui/organiser/PresetsTool.h"
#include "ui/organiser/SnapshotsTool.h"
#include "ui/toolbars/BrowserToolbar.h"
#include "ui/toolbars/EditorToolbar.h"
#include "ui/NotificationRow.h"
#include "ui/workspaces/BrowserWorkspace.h"
#include "ui/workspaces/ClientPanel.h"
#include "ui/workspaces/EditorWorkspace.h"
#include "ui/workspaces/FunctionPanel.h"
#include "ui/workspaces/PresetsPanel.h"
#include "ui/workspaces/SnapshotsPanel.h"
#include "ui/workspaces/ToolsPanel.h"
#include "ui/workspaces/UtilityPanel.h"

#include "MainWindowXApplication.h"

#include <QBoxLayout>
#include <QTest>

#include <memory>

using namespace lumivant;

// Registration happens while globals are initialised, so the environment is known before main
// starts the tests, and its SetUp runs ahead of the first fixture's. GoogleTest owns the object
// and deletes it; the pointer must not be deleted here.
const auto* const xApplication = ::testing::AddGlobalTestEnvironment(new test::MainWindowXApplication);

namespace {

// Builds a new MainWindow for each test, while UIStateStore is one instance shared by the whole
// process. What a test writes into the state would therefore reach the next one, which is why the
// fixture saves and restores it.
class Workspaces : public ::testing::Test {
protected:
    // The state is written before the window is constructed, so the window starts on the browser
    // with a known geometry. A failed ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override {
        UIState& ui = UIStateStore::instance().uiState();
        // Copied before the two writes below, so the copy holds the workspace as it was before
        // this test.
        saved_ = ui;
        ui.workspace = workspaces::browser;
        // The pixel numbers in the tests rest on this 1200 by 800 size: the tools panel's x of
        // 944, for example, is 1200 - 6 - 250.
        ui.window = UIState::Window{0, 0, 1200, 800, 0};
        window = std::make_unique<MainWindow>();
        window->initialize();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // qWaitFor keeps the event loop turning while it polls, so start-up work that depends on
        // events can go on. It returns as soon as complete() is true; the two minutes are just the
        // upper limit.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->complete(); }, 120000));
        QApplication::processEvents(); // the new central area is laid out on the next turn
        // Stops here if the window got another position or size, since the expected rectangles
        // below would then fail without saying why.
        ASSERT_EQ(window->geometry(), QRect(0, 0, 1200, 800));
    }
    // The window is destroyed before the state is put back, so none is alive while these fields
    // change. reset() also copes with a window that SetUp never got to create.
    void TearDown() override {
        window.reset();
        UIState& ui = UIStateStore::instance().uiState();
        ui.workspace = saved_.workspace;
        ui.editor.panels = saved_.editor.panels;
        ui.browser.panels = saved_.browser.panels;
    }

    // Tests write fields of the shared state first and then call this to announce them. Without
    // the event turn afterwards, posted layout requests would still be waiting and the geometry
    // read next would be the old one.
    void publish() {
        UIStateStore::instance().publish();
        QApplication::processEvents(); // layouts settle
    }
    // Changes workspace through the state, not through a call on the window. The single publish
    // also carries panel fields written just before it, so tests set those first.
    void switchTo(const char* workspace) {
        UIStateStore::instance().uiState().workspace = workspace;
        publish();
    }

    std::unique_ptr<MainWindow> window;

private:
    UIState saved_;
};

// The widget's rectangle in the workspace's coordinates.
QRect inWorkspace(const QWidget& widget, const QWidget& workspace) {
    // mapTo needs the workspace to be an ancestor of the widget. QRect::right() and bottom() name
    // the last pixel inside: x 6 with width 250 gives right() 255, hence the "- 1" in the
    // expectations below.
    return QRect(widget.mapTo(&workspace, QPoint(0, 0)), widget.size());
}

// Reads layout objects and size policies, not screen positions, so the editor can be checked
// although the browser is the workspace on show.
TEST_F(Workspaces, EveryWorkspaceKeepsTheFrameOfRowsColumnsAndGaps) {
    // The element type is spelled out because the two pointers have different classes and a plain
    // braced list could not deduce a common one.
    for (BaseLayoutWorkspace* workspace :
         std::initializer_list<BaseLayoutWorkspace*>{window->browserWorkspace(), window->editorWorkspace()}) {
        SCOPED_TRACE(workspace->metaObject()->className());
        EXPECT_EQ(workspace->layout(), workspace->mainLayout());
        EXPECT_EQ(workspace->mainLayout()->contentsMargins(), QMargins(0, 0, 0, 0));
        // With the 60-pixel toolbar this gap puts the columns at y 66, the number the placement
        // tests use.
        EXPECT_EQ(workspace->mainLayout()->spacing(), 6);
        EXPECT_EQ(workspace->toolbarRow()->contentsMargins(), QMargins(0, 0, 0, 0));
        // The side margins put the left column at x 6 and end the right one 6 pixels before the
        // edge. There is no bottom margin here, so a side column can reach the bottom of the
        // workspace.
        EXPECT_EQ(workspace->columnsRow()->contentsMargins(), QMargins(6, 0, 6, 0));
        EXPECT_EQ(workspace->columnsRow()->spacing(), 6);
        EXPECT_EQ(workspace->leftColumn()->contentsMargins(), QMargins(0, 0, 0, 0));
        // The centre alone keeps 6 pixels free at the bottom, which is why its status bar ends
        // higher than the side columns do.
        EXPECT_EQ(workspace->centreColumn()->contentsMargins(), QMargins(0, 0, 0, 6));
        EXPECT_EQ(workspace->rightColumn()->contentsMargins(), QMargins(0, 0, 0, 0));
        // Rows top to bottom, columns left to right.
        ASSERT_EQ(workspace->mainLayout()->count(), 2);
        EXPECT_EQ(workspace->mainLayout()->itemAt(0)->layout(), workspace->toolbarRow());
        EXPECT_EQ(workspace->mainLayout()->itemAt(1)->layout(), workspace->columnsRow());
        // Fatal on purpose: itemAt() returns null past the end, and the lines below dereference
        // what it returns.
        ASSERT_EQ(workspace->columnsRow()->count(), 3);
        EXPECT_EQ(workspace->columnsRow()->itemAt(0)->layout(), workspace->leftColumn());
        EXPECT_EQ(workspace->columnsRow()->itemAt(1)->layout(), workspace->centreColumn());
        EXPECT_EQ(workspace->columnsRow()->itemAt(2)->layout(), workspace->rightColumn());
        EXPECT_EQ(workspace->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        EXPECT_EQ(workspace->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    }
}

// A side panel: 250 pixels wide, as tall as its column lets it.
void expectSidePanel(const QWidget& panel, const QWidget& workspace) {
    // Widgets in nested layouts become children of the widget that owns the outermost layout, so
    // the parent is the workspace itself.
    EXPECT_EQ(panel.parentWidget(), &workspace);
    // Equal minimum and maximum pin the width at 250 whatever the window's size; the height stays
    // free.
    EXPECT_EQ(panel.minimumWidth(), 250);
    EXPECT_EQ(panel.maximumWidth(), 250);
    EXPECT_EQ(panel.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(panel.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
}

// The class name is added to the message because a failure is reported at these lines, which are
// the same for whichever widget was passed in.
void expectPolicy(const QWidget& widget, QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical) {
    EXPECT_EQ(widget.sizePolicy().horizontalPolicy(), horizontal) << widget.metaObject()->className();
    EXPECT_EQ(widget.sizePolicy().verticalPolicy(), vertical) << widget.metaObject()->className();
}

TEST_F(Workspaces, TheBrowserPlacesItsBarsPanelAndGridOnScreen) {
    UIState& ui = UIStateStore::instance().uiState();
    // Written before switchTo, whose publish delivers the panel, the status bar and the workspace
    // together.
    ui.browser.panels.function = panels::functionFolders;
    ui.browser.panels.statusBar = true;
    switchTo(workspaces::browser);
    BrowserWorkspace& browser = *window->browserWorkspace();
    ASSERT_TRUE(browser.isVisible());
    const int width = browser.width();
    const int height = browser.height();
    EXPECT_EQ(width, 1200);
    // Each place holds its widgets in order.
    EXPECT_EQ(browser.toolbarRow()->itemAt(0)->widget(), browser.toolbar());
    EXPECT_EQ(browser.leftColumn()->itemAt(0)->widget(), browser.functionPanel());
    EXPECT_EQ(browser.centreColumn()->itemAt(0)->widget(), browser.imageList());
    // Between them the row of questions about the folder, which takes no room while none stands.
    EXPECT_EQ(browser.centreColumn()->itemAt(1)->widget(), browser.questionRow());
    // isHidden() asks about the widget's own hidden flag, so it cannot be true merely because a
    // parent is not shown.
    EXPECT_TRUE(browser.questionRow()->isHidden());
    EXPECT_EQ(browser.centreColumn()->itemAt(2)->widget(), browser.statusBar());
    // An empty right column takes neither width nor gap, so the grid is expected to end at width -
    // 7.
    EXPECT_EQ(browser.rightColumn()->count(), 0);

    // The toolbar across the top, 60 pixels; the columns 6 pixels below it.
    EXPECT_EQ(inWorkspace(*browser.toolbar(), browser), QRect(0, 0, width, 60));
    const int columnsTop = 66;

    FunctionPanel_Browser& panel = *browser.functionPanel();
    expectSidePanel(panel, browser);
    EXPECT_EQ(inWorkspace(panel, browser), QRect(6, columnsTop, 250, height - columnsTop))
        << "the left column has no bottom margin";

    BrowserImageList& grid = *browser.imageList();
    expectPolicy(grid, QSizePolicy::Expanding, QSizePolicy::Expanding);
    const QRect centre = inWorkspace(grid, browser);
    EXPECT_EQ(centre.left(), 6 + 250 + 6);
    // At width 1200 the grid covers x 262 to 1193, which is 932 pixels.
    EXPECT_EQ(centre.right(), width - 1 - 6) << "nothing on the right but the 6-pixel edge";
    EXPECT_EQ(centre.top(), columnsTop);
    const QRect status = inWorkspace(*browser.statusBar(), browser);
    ASSERT_TRUE(browser.statusBar()->isVisible());
    EXPECT_EQ(status.left(), centre.left());
    EXPECT_EQ(status.right(), centre.right());
    // Only the order is checked, because the status bar's height is not fixed by this test.
    EXPECT_GT(status.top(), centre.bottom());
    EXPECT_EQ(status.bottom(), height - 1 - 6) << "6 pixels under the centre column";

    // No left panel: the grid takes its width.
    ui.browser.panels.function = "";
    publish();
    EXPECT_FALSE(panel.isVisible());
    // Both the panel's 250 pixels and the 6-pixel gap beside it are given up: the left edge moves
    // from 262 to 6 while the right edge stays.
    EXPECT_EQ(inWorkspace(grid, browser).left(), 6);
    EXPECT_EQ(inWorkspace(grid, browser).right(), width - 1 - 6);
}

TEST_F(Workspaces, TheEditorPlacesItsBarsPanelsAndToolsColumnOnScreen) {
    UIState& ui = UIStateStore::instance().uiState();
    ui.editor.panels.function = panels::functionPresets;
    ui.editor.panels.tools = panels::tools;
    ui.editor.panels.statusBar = true;
    switchTo(workspaces::editor);
    EditorWorkspace& editor = *window->editorWorkspace();
    ASSERT_TRUE(editor.isVisible());
    const int width = editor.width();
    const int height = editor.height();
    EXPECT_EQ(width, 1200);
    EXPECT_EQ(editor.toolbarRow()->itemAt(0)->widget(), editor.toolbar());
    // The left column holds the panel and a spacer; the count is asserted so that itemAt(1) below
    // is not null.
    ASSERT_EQ(editor.leftColumn()->count(), 2);
    EXPECT_EQ(editor.leftColumn()->itemAt(0)->widget(), editor.functionPanel());
    ASSERT_NE(editor.leftColumn()->itemAt(1)->spacerItem(), nullptr);
    // These 4 pixels are what the expected height of the function panel subtracts further down.
    EXPECT_EQ(editor.leftColumn()->itemAt(1)->sizeHint(), QSize(0, 4));
    ASSERT_EQ(editor.centreColumn()->count(), 3);
    EXPECT_EQ(editor.centreColumn()->itemAt(0)->widget(), editor.clientPanel());
    EXPECT_EQ(editor.centreColumn()->itemAt(1)->widget(), editor.utilityPanel());
    EXPECT_EQ(editor.centreColumn()->itemAt(2)->widget(), editor.statusBar());
    ASSERT_EQ(editor.rightColumn()->count(), 1);
    EXPECT_EQ(editor.rightColumn()->itemAt(0)->widget(), editor.toolsPanel());

    EXPECT_EQ(inWorkspace(*editor.toolbar(), editor), QRect(0, 0, width, 60));
    const int columnsTop = 66;
    expectSidePanel(*editor.functionPanel(), editor);
    EXPECT_EQ(inWorkspace(*editor.functionPanel(), editor), QRect(6, columnsTop, 250, height - columnsTop - 4))
        << "x 6 to 256, then a 4-pixel gap";
    expectSidePanel(*editor.toolsPanel(), editor);
    EXPECT_EQ(inWorkspace(*editor.toolsPanel(), editor), QRect(width - 6 - 250, columnsTop, 250, height - columnsTop))
        << "x 944 to 1194";

    expectPolicy(*editor.clientPanel(), QSizePolicy::Expanding, QSizePolicy::Expanding);
    // A fixed height here leaves the spare height of the centre column to the client panel above
    // it.
    expectPolicy(*editor.utilityPanel(), QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QRect client = inWorkspace(*editor.clientPanel(), editor);
    EXPECT_EQ(client.left(), 6 + 250 + 6);
    // At width 1200 this is 1200 - 1 - 6 - 250 - 6 = 937, so the client panel covers x 262 to 937.
    EXPECT_EQ(client.right(), width - 1 - 6 - 250 - 6);
    EXPECT_EQ(client.top(), columnsTop);
    ASSERT_TRUE(editor.statusBar()->isVisible());
    const QRect status = inWorkspace(*editor.statusBar(), editor);
    EXPECT_EQ(status.left(), client.left());
    EXPECT_EQ(status.right(), client.right());
    EXPECT_EQ(status.bottom(), height - 1 - 6) << "6 pixels under the centre column";

    // Without the tools the centre reaches the right edge, less 6.
    ui.editor.panels.tools = "";
    // The right edge of the centre is expected to move from 937 to 1193, taking over the tools
    // panel's width and its gap.
    publish();
    EXPECT_FALSE(editor.toolsPanel()->isVisible());
    EXPECT_EQ(inWorkspace(*editor.clientPanel(), editor).right(), width - 1 - 6);
}

TEST_F(Workspaces, TheEditorsFunctionNameChoosesItsLeftPanel) {
    switchTo(workspaces::editor);
    EditorWorkspace& editor = *window->editorWorkspace();
    FunctionPanel& panel = *editor.functionPanel();
    ASSERT_EQ(panel.panels().size(), 2u);
    QWidget* presets = panel.panels().at(panels::functionPresets);
    QWidget* snapshots = panel.panels().at(panels::functionSnapshots);
    // qobject_cast gives null for an object of another class, so this checks which panel stands
    // behind the name, not just that one does.
    EXPECT_NE(qobject_cast<PresetsPanel*>(presets), nullptr);
    EXPECT_NE(qobject_cast<SnapshotsPanel*>(snapshots), nullptr);
    EXPECT_EQ(presets->parentWidget(), &panel);
    EXPECT_EQ(snapshots->parentWidget(), &panel);
    // With no layout Qt does not size the two children by itself, so the panel has to do it; the
    // resize test below checks the result.
    EXPECT_EQ(panel.layout(), nullptr) << "the panels cover the column themselves";

    struct Case {
        const char* name;
        bool panelShown;
        bool presetsShown;
        bool snapshotsShown;
    };
    // An empty name hides the whole panel, while a name without a panel of its own keeps the
    // column and shows neither child. The lower-case "function snapshots" must count as such a
    // name. Snapshots comes again at the end to show that the panel returns after the names that
    // show nothing.
    for (const Case& c : {Case{panels::functionSnapshots, true, false, true},
                          Case{panels::functionPresets, true, true, false}, Case{"", false, false, false},
                          Case{"Function Folders", true, false, false}, Case{"function snapshots", true, false, false},
                          Case{panels::functionSnapshots, true, false, true}}) {
        // The quotes keep the empty name visible in a failure message.
        SCOPED_TRACE(std::string("\"") + c.name + "\"");
        UIStateStore::instance().uiState().editor.panels.function = c.name;
        publish();
        EXPECT_EQ(panel.isVisible(), c.panelShown);
        EXPECT_EQ(presets->isVisible(), c.presetsShown);
        EXPECT_EQ(snapshots->isVisible(), c.snapshotsShown);
        // The centre takes the width the panel leaves, or all of it without the panel.
        EXPECT_EQ(inWorkspace(*editor.clientPanel(), editor).left(), c.panelShown ? 6 + 250 + 6 : 6);
        // Layouts skip hidden widgets, so the geometry of a hidden panel may be left over from an
        // earlier case and is not compared.
        if (c.panelShown) {
            EXPECT_EQ(inWorkspace(panel, editor).left(), 6);
            EXPECT_EQ(inWorkspace(panel, editor).width(), 250);
        }
    }
}

TEST_F(Workspaces, AResizeSizesBothLeftPanelsToTheColumnExactly) {
    UIStateStore::instance().uiState().editor.panels.function = panels::functionSnapshots;
    switchTo(workspaces::editor);
    FunctionPanel& panel = *window->editorWorkspace()->functionPanel();
    // Starting from 1200 by 800, the sizes grow both sides, then shrink them, then use odd numbers
    // that would show a rounding error.
    for (const QSize windowSize : {QSize(1500, 900), QSize(1200, 600), QSize(1333, 777)}) {
        SCOPED_TRACE(std::to_string(windowSize.width()) + "x" + std::to_string(windowSize.height()));
        window->resize(windowSize);
        // The window system takes part in the resize, so the new size is waited for before the
        // event turn that settles the layouts.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == windowSize; }));
        QApplication::processEvents();
        EXPECT_EQ(panel.width(), 250);
        // Covers the hidden child as well as the visible one: both must follow the column, or a
        // later switch would show a panel of the old size.
        for (const auto& [name, child] : panel.panels()) {
            EXPECT_EQ(child->size(), panel.size()) << name;
            EXPECT_EQ(child->pos(), QPoint(0, 0)) << name;
        }
    }
    // A panel shown later already has the column's size.
    UIStateStore::instance().uiState().editor.panels.function = panels::functionPresets;
    // No resize comes between this switch and the check, so the size must have been set while the
    // presets panel was hidden.
    publish();
    EXPECT_EQ(panel.panels().at(panels::functionPresets)->size(), panel.size());
}

TEST_F(Workspaces, TheSnapshotsAndPresetsPanelsStackTheirToolOverTheirList) {
    switchTo(workspaces::editor);
    FunctionPanel& panel = *window->editorWorkspace()->functionPanel();
    auto* snapshots = qobject_cast<SnapshotsPanel*>(panel.panels().at(panels::functionSnapshots));
    auto* presets = qobject_cast<PresetsPanel*>(panel.panels().at(panels::functionPresets));
    ASSERT_NE(snapshots, nullptr);
    ASSERT_NE(presets, nullptr);
    struct Case {
        QWidget* panel;
        QLayout::SizeConstraint constraint;
    };
    // The constraints differ on purpose. SetMaximumSize keeps the snapshots panel from growing
    // beyond its layout's maximum, while SetMinimumSize keeps the presets panel from shrinking
    // below its layout's minimum.
    for (const Case& c : {Case{snapshots, QLayout::SetMaximumSize}, Case{presets, QLayout::SetMinimumSize}}) {
        SCOPED_TRACE(c.panel->metaObject()->className());
        auto* column = qobject_cast<QVBoxLayout*>(c.panel->layout());
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(column->sizeConstraint(), c.constraint);
        EXPECT_EQ(column->alignment(), Qt::AlignTop);
        EXPECT_EQ(column->spacing(), 4);
        EXPECT_EQ(column->contentsMargins(), QMargins(0, 0, 0, 0));
    }
    ASSERT_EQ(snapshots->layout()->count(), 2);
    EXPECT_EQ(snapshots->layout()->itemAt(0)->widget(), snapshots->snapshotsTool());
    EXPECT_EQ(snapshots->layout()->itemAt(1)->widget(), snapshots->snapshotList());
    EXPECT_EQ(snapshots->snapshotList()->direction(), BaseListView::Vertical);
    ASSERT_EQ(presets->layout()->count(), 2);
    EXPECT_EQ(presets->layout()->itemAt(0)->widget(), presets->presetsTool());
    EXPECT_EQ(presets->layout()->itemAt(1)->widget(), presets->presetList());
    // The casts to the common base give the braced list one element type.
    for (const Tool* tool : {static_cast<const Tool*>(snapshots->snapshotsTool()),
                             static_cast<const Tool*>(presets->presetsTool())}) {
        EXPECT_EQ(tool->styling(), StylingCode::Single) << tool->metaObject()->className();
    }
}

} // namespace
