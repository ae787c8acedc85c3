// The editor's toolbar and the client toolbar on the tests' private Xvfb, over the started program's
// services (the session tests' process: the real OpenCL device, catalog and the command manager
// with every table): the controls in their groups bound to their commands, the preview and zoom
// buttons writing the UI state, the switches mirroring it, the clipping button agreeing with its
// command, the export button's menu and the update badge. Pictures kept in
// <build>/test-output/ui_editor_toolbar.
#include "app/UpdateCheckService.h"
#include "ui/toolbars/ClientToolbar.h"
#include "ui/toolbars/EditorToolbar.h"
#include "ui/widgets/ButtonRowSwitch.h"
#include "ui/widgets/IconButton.h"
#include "ui/widgets/StyleSheet.h"

#include "../commands/EditorCommandsTestSupport.h"
#include "ControlsTestSupport.h"
#include "UiTestSupport.h"
#include "XvfbScreens.h"

#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <string>
#include <vector>

using namespace lumivant;
using namespace lumivant::test;
namespace e = ck::editor;

namespace {

// Every workspace toolbar is a 60 px row.
constexpr int kToolbarHeight = 60;

// In this order: the server first, then the application on it.
const auto* const xServer = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment("1280x1024x24"));
// GoogleTest sets environments up in registration order and tears them down in reverse, so the
// application is gone before the X server it draws on.
const auto* const startedProcess =
    ::testing::AddGlobalTestEnvironment(new StartedSessionProcess("lumivant-editor-toolbar-test"));

// Fits the 1280 px wide screen. The layout expectations count back from this width, so changing it
// moves Apply's expected right edge with it.
constexpr int kWindowWidth = 1240;

// Buttons are told apart by their dynamic "iconId" property, since their object names are expected
// to be empty. The first match wins and an unknown id gives null, so a test checks the result
// before using it where absence is possible.
IconButton* iconButton(const QWidget& toolbar, const QString& iconId) {
    for (IconButton* button : toolbar.findChildren<IconButton*>()) {
        if (button->property("iconId").toString() == iconId) return button;
    }
    return nullptr;
}

// Runs `handle` once on the next popup menu that opens, from the menu's own event loop, while it lives.
class NextMenu {
public:
    // The click that opens a menu may not return until the menu closes, so the test cannot act
    // after it. A 10 ms timer keeps ticking inside the menu's loop and does the work from there.
    // The lambda holds `this`, so the object has to stay where it was built while it waits.
    explicit NextMenu(std::function<void(QMenu*)> handle) {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this, handle = std::move(handle)] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // No popup yet, a popup that is not a menu, or a menu not yet visible: leave the timer
            // running and look again at the next tick.
            if (menu == nullptr || !menu->isVisible()) return;
            // Stopped before the handler runs, because the handler may click an entry and spin
            // further event loops, where another tick would call it a second time.
            timer.stop();
            handle(menu);
        });
        timer.start();
    }

private:
    // Destroying the timer ends the wait, so leaving the scope cancels a watch whose menu never
    // opened.
    QTimer timer;
};

// Each test gets a fresh toolbar in its own visible window, on top of the base fixture's session
// and commands. Tests change the UI state directly, call publish(), then read the controls, or
// click a control and read the state back.
class EditorToolbarTest : public EditorCommandsTest {
protected:
    // The style sheet is set on the application, so once per suite is enough. The badge and
    // background colour checks depend on it.
    static void SetUpTestSuite() {
        loadAppStyleSheet();
        qApp->setStyleSheet(appStyleSheet());
    }

    void SetUp() override {
        EditorCommandsTest::SetUp();
        auto* layout = new QVBoxLayout(&window);
        // Without margins the toolbar starts at the window's origin, so button positions inside
        // the toolbar can be used as window coordinates in the screenshot.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        toolbar = new EditorToolbar;
        layout->addWidget(toolbar);
        // Takes the height left over from the 160 px window, so the toolbar stays at the top.
        layout->addStretch();
        window.resize(kWindowWidth, 160);
        window.show();
        QApplication::setActiveWindow(&window);
        // A failed assertion here leaves SetUp early, and GoogleTest then skips the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        publish();
    }

    // Posted events are run straight after publishing, so expectations that follow do not race
    // with updates that were queued.
    static void publish() {
        UIStateStore::instance().publish();
        runPosted();
    }

    IconButton* button(const char* iconId) const { return iconButton(*toolbar, QString::fromLatin1(iconId)); }
    // Looks the switch up on each call and uses it unchecked, so the toolbar must contain one.
    QPushButton* switchButton(const char* value) const {
        return toolbar->findChild<ButtonRowSwitch*>()->buttonForValue(value);
    }
    // Sends a real press and release instead of calling click(), so the button takes the normal
    // mouse path, and a disabled button does not react.
    static void click(QAbstractButton* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        runPosted();
    }

    QWidget window;
    // Owned by the window through its layout; do not delete it here.
    EditorToolbar* toolbar = nullptr;
};

} // namespace

TEST_F(EditorToolbarTest, ControlsStandInTheirGroupsBoundToTheirCommands) {
    struct Control {
        const char* iconId;
        bool checkable;
        const char* tooltip; // the bound command's, with its hotkey
    };
    // The outer list is the three groups from left to right, the inner lists the buttons in their
    // order inside a group.
    const std::vector<std::vector<Control>> groups{
        {{"settingsButton", false, "Preferences (S)"},
         {"panelLeftButton", true, "Show/Hide Left Panel"},
         {"filmstripButton", true, ""},
         {"panelRightButton", true, "Show/Hide Tools Panel"}},
        {{"previewButton", true, "Preview Before/After"},
         {"zoomButton", true, "Zoom to fit / Zoom to 100%"},
         {"histogramButton", true, "Show or hide Histogram (I)"},
         {"clippingButton", true, "Show or hide Clipping (U)"}},
        {{"resetAllButton", false, "Reset Edits to the defaults (R)"},
         {"lastSettingsButton", false, "Restore last used Edits (L)"},
         {"undoButton", false, "Undo Last Edits (Ctrl+Z)"},
         {"redoButton", false, "Redo Last Edits (Ctrl+Shift+Z)"},
         {"shareButton", false, "Export"}},
    };
    // The groups list 4 + 4 + 5 buttons. The lookups below would not notice an extra button; this
    // count does.
    EXPECT_EQ(toolbar->findChildren<IconButton*>().size(), 13u);
    std::vector<IconButton*> lastOfGroup;
    for (const std::vector<Control>& group : groups) {
        // Restarts for each group, so the touching rule is applied inside a group only; the gaps
        // between groups are checked further down.
        IconButton* previous = nullptr;
        for (const Control& control : group) {
            IconButton* found = button(control.iconId);
            ASSERT_NE(found, nullptr) << control.iconId;
            EXPECT_TRUE(found->property("iconButton44").toBool()) << control.iconId;
            EXPECT_EQ(found->size(), QSize(44, 44)) << control.iconId;
            // A 44 px button centred in the 60 px row starts at y = 8.
            EXPECT_EQ(found->y(), (kToolbarHeight - 44) / 2) << control.iconId;
            EXPECT_EQ(found->isCheckable(), control.checkable) << control.iconId;
            EXPECT_EQ(found->toolTip(), QString::fromUtf8(control.tooltip)) << control.iconId;
            EXPECT_TRUE(found->objectName().isEmpty()) << control.iconId;
            if (previous != nullptr) {
                // QRect::right() is the last column inside the rectangle, hence the + 1: a button
                // at x = 100 ends at 143 and its neighbour starts at 144, with no gap.
                EXPECT_EQ(found->x(), previous->geometry().right() + 1) << control.iconId;
            }
            previous = found;
        }
        lastOfGroup.push_back(previous);
    }

    auto* panelSwitch = toolbar->findChild<ButtonRowSwitch*>();
    ASSERT_NE(panelSwitch, nullptr);
    QPushButton* presets = switchButton(panels::functionPresets);
    QPushButton* snapshots = switchButton(panels::functionSnapshots);
    ASSERT_TRUE(presets && snapshots);
    EXPECT_EQ(presets->text(), "Film Presets");
    EXPECT_EQ(snapshots->text(), "Snapshots");
    EXPECT_EQ(presets->width(), 115);
    EXPECT_EQ(snapshots->width(), 115);
    EXPECT_EQ(presets->toolTip(), "Show Presets Panel (Q)");
    EXPECT_EQ(snapshots->toolTip(), "Show Snapshots Panel (W)");
    // The 14 px and 4 px insets put the switch at x = 18; Apply mirrors them at the other end.
    EXPECT_EQ(panelSwitch->x(), 14 + 4);
    EXPECT_EQ(button("settingsButton")->x(), panelSwitch->geometry().right() + 1 + 4);
    // Only the order of the groups is fixed here, not the width of the space between them.
    EXPECT_LT(lastOfGroup[0]->geometry().right(), button("previewButton")->x());
    EXPECT_LT(lastOfGroup[1]->geometry().right(), button("resetAllButton")->x());

    QPushButton* close = buttonWithText(*toolbar, "Close");
    QPushButton* apply = buttonWithText(*toolbar, "Apply");
    ASSERT_TRUE(close && apply);
    EXPECT_EQ(close->toolTip(), "Cancel Edits and return to Browser (Esc)");
    EXPECT_EQ(apply->toolTip(), "Apply Edits and return to Browser (Return)");
    EXPECT_EQ(close->x(), lastOfGroup[2]->geometry().right() + 1 + 4);
    EXPECT_EQ(apply->x(), close->geometry().right() + 1 + 2);
    // 1240 - 14 - 4 - 1 = 1221 is the last column Apply covers, which leaves 18 px to the window's
    // edge.
    EXPECT_EQ(apply->geometry().right(), kWindowWidth - 14 - 4 - 1);
    EXPECT_FALSE(close->isEnabled()) << "no document: the command is off";
    EXPECT_TRUE(button("settingsButton")->isEnabled());
}

TEST_F(EditorToolbarTest, PreviewAndZoomClicksWriteTheStateAndPublish) {
    // Collects a copy of the view options from each publication, so the sizes below prove one
    // publication per click. The first size of 1 also shows that subscribing delivers nothing by
    // itself.
    std::vector<ViewOptions> heard;
    const rx::Disposable listening =
        UIStateStore::instance().uiStateSubject().subscribe([&](const UIState& state) { heard.push_back(state.editor.view); });
    // A reference into the live state, so the last check of this test reads the value as it is
    // then.
    const ViewOptions& view = ui().editor.view;
    IconButton* preview = button("previewButton");
    IconButton* zoom = button("zoomButton");
    ASSERT_TRUE(preview->isEnabled() && zoom->isEnabled());
    EXPECT_TRUE(preview->isChecked());
    EXPECT_TRUE(zoom->isChecked()) << "fit to window";

    click(preview);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_FALSE(heard.back().preview);
    EXPECT_FALSE(preview->isChecked());
    click(preview);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_TRUE(heard.back().preview);
    EXPECT_TRUE(preview->isChecked());

    click(zoom);
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard.back().zoomMode, 2) << "unchecked: actual size";
    EXPECT_FALSE(zoom->isChecked());
    click(zoom);
    EXPECT_EQ(heard.back().zoomMode, 1) << "checked: fit to window";
    EXPECT_TRUE(zoom->isChecked());

    // Written by the image view.
    ui().editor.view.zoomMode = 3;
    ui().editor.zoomChanged = true;
    publish();
    // Of the modes used here only 1 checks the button; 2 and 3 both leave it unchecked.
    EXPECT_FALSE(zoom->isChecked()) << "custom zoom";
    ui().editor.view.previewOriginal = true;
    publish();
    EXPECT_FALSE(preview->isChecked()) << "the original is shown";
    // The button is checked only when preview is on and the original is not shown. The second
    // click left preview on, so the button is off here purely because of previewOriginal.
    EXPECT_TRUE(view.preview);
}

TEST_F(EditorToolbarTest, PanelSwitchesFollowTheStateAndRunTheirCommands) {
    struct Case {
        const char* function;
        const char* tools;
        bool histogram;
    };
    for (const Case& c : {Case{panels::functionSnapshots, "", false}, Case{"", panels::tools, true},
                          Case{panels::functionPresets, panels::tools, false}}) {
        ui().editor.panels.function = c.function;
        ui().editor.panels.tools = c.tools;
        ui().editor.panels.histogram = c.histogram;
        publish();
        const std::string function = c.function;
        EXPECT_EQ(toolbar->findChild<ButtonRowSwitch*>()->value(), function);
        EXPECT_EQ(button("panelLeftButton")->isChecked(), !function.empty()) << function;
        EXPECT_EQ(button("panelRightButton")->isChecked(), !std::string(c.tools).empty()) << function;
        EXPECT_EQ(button("histogramButton")->isChecked(), c.histogram) << function;
    }

    // The last case left the presets panel selected, so this click has to change the selection.
    click(switchButton(panels::functionSnapshots));
    EXPECT_EQ(ui().editor.panels.function, panels::functionSnapshots);
    EXPECT_EQ(toolbar->findChild<ButtonRowSwitch*>()->value(), panels::functionSnapshots);
    click(button("panelLeftButton"));
    EXPECT_EQ(ui().editor.panels.function, "") << "the left panel closes";
    EXPECT_FALSE(button("panelLeftButton")->isChecked());
    EXPECT_EQ(toolbar->findChild<ButtonRowSwitch*>()->value(), "");

    // The filmstrip button keeps its own toggle whatever is published.
    IconButton* filmstrip = button("filmstripButton");
    // The starting position is read, not assumed; only the flip and its survival of a publication
    // matter.
    const bool before = filmstrip->isChecked();
    click(filmstrip);
    EXPECT_NE(filmstrip->isChecked(), before);
    publish();
    EXPECT_NE(filmstrip->isChecked(), before);
}

TEST_F(EditorToolbarTest, ClippingIsOnlySwitchableWhileTheFilmIsShownOutsideCropMode) {
    IconButton* clipping = button("clippingButton");
    const auto command = manager().command(e::view::SwitchClipping);
    // Kept on throughout, so the button's checked state depends on the view flags alone and can be
    // compared with `switchable`.
    ui().settings.clipping = true;
    struct Case {
        bool preview, original, cropping;
    };
    // The last case repeats the first, to show that the button comes back after being disabled and
    // finds the setting still on.
    for (const Case& c : {Case{true, false, false}, Case{true, false, true}, Case{true, true, false},
                          Case{false, false, false}, Case{true, false, false}}) {
        ui().editor.view.preview = c.preview;
        ui().editor.view.previewOriginal = c.original;
        ui().editor.cropEditing = c.cropping;
        publish();
        const bool switchable = c.preview && !c.original && !c.cropping;
        // Labels a failure with the three flags as digits: preview on, original off, cropping on
        // gives "101".
        const std::string name = std::to_string(c.preview) + std::to_string(c.original) + std::to_string(c.cropping);
        EXPECT_EQ(clipping->isEnabled(), switchable) << name;
        EXPECT_EQ(clipping->isChecked(), switchable) << name << ": the setting shows only while switchable";
        EXPECT_EQ(command->isEnabled(), switchable) << name << ": the command agrees";
    }
    EXPECT_TRUE(ui().settings.clipping) << "the toolbar writes nothing back";

    // An edit while the original is shown refreshes the commands' states without a UI publication.
    openDocuments(1);
    quiet();
    ui().editor.view.previewOriginal = true;
    publish();
    ASSERT_FALSE(clipping->isEnabled());
    states::Grain grain = current().editSettings.state.grain_options;
    // Flipping the current value makes this a real change whatever the document started with.
    grain.enabled = !grain.enabled;
    session().setGrain(grain, true, false);
    runPosted();
    EXPECT_FALSE(clipping->isEnabled()) << "still disabled after the edit";
    EXPECT_FALSE(command->isEnabled());
    EXPECT_FALSE(press({}, Qt::Key_U)) << "nor does its key switch it";
    EXPECT_TRUE(ui().settings.clipping);

    ui().editor.view.previewOriginal = false;
    publish();
    ASSERT_TRUE(clipping->isEnabled());
    EXPECT_TRUE(clipping->isChecked());
    click(clipping);
    EXPECT_FALSE(ui().settings.clipping) << "the command switched it";
    EXPECT_FALSE(clipping->isChecked());
    settle();
}

TEST_F(EditorToolbarTest, ExportRunsAtOnceForOneDocumentAndOffersAMenuForTwo) {
    IconButton* share = button("shareButton");
    // These spies live for the whole test, so the counts carry over from the single-document part
    // into the menu part.
    QSignalSpy currentRuns(manager().command(e::BatchExport_CurrentEditorContext).get(), &commands::Command::act);
    QSignalSpy allRuns(manager().command(e::BatchExport_AllEditorContexts).get(), &commands::Command::act);
    // The export's settings dialog names the number of images; cancelled at once.
    QString counted;
    // Has to be armed before each click, so that the handler is already waiting when the dialog
    // opens.
    const auto cancelExportDialog = [&counted] {
        answerNextDialog([&counted](QWidget* dialog) {
            for (QLabel* label : dialog->findChildren<QLabel*>()) {
                if (label->text().endsWith("selected to process")) counted = label->text();
            }
            dialog->close();
        });
    };

    openDocuments(1);
    quiet();
    {
        bool menuShown = false;
        const NextMenu watch([&menuShown](QMenu* menu) {
            menuShown = true;
            // An unexpected menu is closed so that the test fails on the flag below and does not
            // hang in the menu's loop.
            menu->close();
        });
        cancelExportDialog();
        click(share);
        ASSERT_TRUE(pumpUntil([&] { return currentRuns.count() == 1; }, std::chrono::seconds(20)));
        EXPECT_FALSE(menuShown);
    }
    EXPECT_EQ(counted, "1 image selected to process");
    EXPECT_EQ(allRuns.count(), 0);

    session().clearDocuments();
    openDocuments(2);
    quiet();
    struct Entry {
        const char* text;
        QSignalSpy* ran;
        const char* images;
    };
    for (const Entry& entry : {Entry{"Export all Filmstrip Images", &allRuns, "2 images selected to process"},
                               Entry{"Export current Image", &currentRuns, "1 image selected to process"}}) {
        // Compared relatively, because the current-image command already ran once in the first
        // part: its count goes from 1 to 2, the other's from 0 to 1.
        const int before = entry.ran->count();
        QStringList texts;
        QPoint at;
        // Becomes null by itself when the menu is destroyed, which is what the last wait in this
        // loop looks for.
        QPointer<QMenu> shown;
        const NextMenu choose([&](QMenu* menu) {
            shown = menu;
            at = menu->pos();
            // The loop goes on after the click, over the list actions() returned by value, so all
            // texts are collected. In the second round the first entry is clicked and the other
            // one is read afterwards.
            for (QAction* action : menu->actions()) {
                texts << action->text();
                if (action->text() == entry.text) {
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                }
            }
        });
        counted.clear();
        cancelExportDialog();
        click(share);
        ASSERT_TRUE(pumpUntil([&] { return entry.ran->count() == before + 1; }, std::chrono::seconds(20)))
            << entry.text;
        EXPECT_EQ(texts, QStringList({"Export current Image", "Export all Filmstrip Images"}));
        EXPECT_EQ(at, share->mapToGlobal(QPoint(0, share->height()))) << "at the button's bottom-left corner";
        EXPECT_EQ(counted, entry.images) << entry.text;
        EXPECT_TRUE(pumpUntil(
            [&] {
                // processEvents() does not carry out deleteLater() on its own, so the deferred
                // deletions are delivered explicitly; otherwise the wait could time out on a menu
                // already scheduled to go.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return shown.isNull();
            },
            std::chrono::seconds(5)))
            << "the menu goes when it closes";
    }
    // Two current-image runs and one run for all images: no click started an export twice.
    EXPECT_EQ(currentRuns.count() + allRuns.count(), 3);
}

TEST_F(EditorToolbarTest, UpdateBadgeComesAndGoesWithTheCheck) {
    IconButton* settings = button("settingsButton");
    const QImage plain = rendered(*settings);
    // Emitting the signal directly stands for a finished check. The property is read with no event
    // processing in between, so the toolbar has to react synchronously.
    emit UpdateCheckService::instance().updateStateChanged(true);
    EXPECT_TRUE(settings->property("updateAvailable").toBool());
    const QImage badged = rendered(*settings);
    // Qt does not re-evaluate style sheet rules when a dynamic property changes, so comparing
    // pictures catches a property that was set without refreshing the style.
    EXPECT_NE(badged, plain) << "the sheet's badge rule applies at once";
    emit UpdateCheckService::instance().updateStateChanged(false);
    EXPECT_FALSE(settings->property("updateAvailable").toBool());
    EXPECT_EQ(rendered(*settings), plain) << "the badge is gone";
}

TEST_F(EditorToolbarTest, BothToolbarsOnScreen) {
    auto* client = new ClientToolbar;
    window.layout()->addWidget(client);
    // Exactly two rows high, so the stretch between the toolbars shrinks to nothing and the client
    // toolbar starts at y = 60.
    window.resize(kWindowWidth, 2 * kToolbarHeight);
    openDocuments(2);
    quiet();
    ui().settings.clipping = true;
    publish();
    EXPECT_EQ(client->property("class").toString(), "");
    EXPECT_TRUE(client->findChildren<QWidget*>().isEmpty()) << "no controls";
    EXPECT_EQ(client->height(), kToolbarHeight);

    const QImage shot = screenshot(window, "ui_editor_toolbar", "editor_and_client_toolbars");
    // Checked before any pixel is read, so the coordinates below lie inside the picture.
    ASSERT_EQ(shot.size(), QSize(kWindowWidth, 2 * kToolbarHeight));
    // Above the buttons: the editor toolbar in the panel colour, the client toolbar without it.
    const int x = button("previewButton")->x() + 10;
    // Row 3 is above the buttons, which start at y = 8, so only the toolbar's background is
    // sampled. The same offset in the second row gives y = 63.
    EXPECT_EQ(QColor(shot.pixel(x, 3)), QColor(42, 42, 42));
    EXPECT_EQ(QColor(shot.pixel(x, kToolbarHeight + 3)), QColor(28, 28, 28));
}
