/*
 * Checks how the store hands the user interface state to its observers and what it resets
 * afterwards. The store works directly on settings.ui; a publication passes that state to the
 * subscribers and then lowers the one-shot flags, but only once ready is set. The fixture's
 * subscription copies the interesting fields of each delivery into seen, which the tests compare.
 * Separate streams carry integer events and notification texts, and the screen questions are
 * answered from the main window.
 */
#include "app/Settings.h"
#include "app/UIStateStore.h"

#include "SettingsTestSupport.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

using namespace lumivant;

namespace {

// What an observer saw in one delivery.
struct Seen {
    // Copies, because the delivered reference is to the live state, whose one-shot flags are
    // lowered after the delivery.
    std::string workspace;
    bool filterChanged, dirChosen, projectChosen, zoomChanged, clearView, cropEditing;
    std::string presetId, snapshotId;
};

class Store : public ::testing::Test {
protected:
    // The member order matters: the store is built on settings, and the subscription, whose lambda
    // writes to seen, comes last and is therefore destroyed first.
    Settings settings;
    UIStateStore store{settings};
    std::vector<Seen> seen;
    rx::Disposable subscription = store.uiStateSubject().subscribe([this](const UIState& ui) {
        EXPECT_EQ(&ui, &settings.ui) << "the working state itself is handed out";
        seen.push_back({ui.workspace, ui.filterChanged, ui.dirChosen, ui.projectChosen, ui.editor.zoomChanged,
                        ui.editor.clearView, ui.editor.cropEditing, ui.editor.selection.presetId,
                        ui.editor.selection.snapshotId});
    });
};

void setAllOneShots(UIState& ui) {
    // These five are the flags a delivery lowers; cropEditing is not among them.
    ui.filterChanged = ui.dirChosen = ui.projectChosen = true;
    ui.editor.zoomChanged = ui.editor.clearView = true;
}

TEST_F(Store, NothingIsDeliveredOrResetBeforeReady) {
    // Flags raised before ready must survive until the first real delivery, or their observers
    // would never learn of them.
    setAllOneShots(store.state());
    store.publish();
    store.switchToEditor();
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(settings.ui.filterChanged && settings.ui.editor.clearView) << "reset without a delivery";

    store.ready = true;
    store.publish();
    store.publish();
    ASSERT_EQ(seen.size(), 2u);
    // The first delivery still carries the flags and the second does not, so the reset comes after
    // the observers have run.
    for (bool flag : {seen[0].filterChanged, seen[0].dirChosen, seen[0].projectChosen, seen[0].zoomChanged,
                      seen[0].clearView}) {
        EXPECT_TRUE(flag);
    }
    for (bool flag : {seen[1].filterChanged, seen[1].dirChosen, seen[1].projectChosen, seen[1].zoomChanged,
                      seen[1].clearView}) {
        EXPECT_FALSE(flag);
    }
}

TEST_F(Store, ALateSubscriberHearsOnlyLaterPublications) {
    store.ready = true;
    store.state().filterChanged = true;
    store.publish();
    int lateCalls = 0;
    // Starts as true, so that false can only come from a delivery.
    bool lateSawFilter = true;
    auto late = store.uiStateSubject().subscribe([&](const UIState& ui) {
        ++lateCalls;
        lateSawFilter = ui.filterChanged;
    });
    EXPECT_EQ(lateCalls, 0);
    store.publish();
    EXPECT_EQ(lateCalls, 1);
    EXPECT_FALSE(lateSawFilter);
}

TEST_F(Store, WorkspaceSwitchesPublishTheirTexts) {
    store.ready = true;
    settings.ui.editor.selection.presetId = "p";
    settings.ui.editor.selection.snapshotId = "s";
    store.switchToVariants();
    store.switchToFullscreenPreview();
    store.switchToBrowser();
    EXPECT_TRUE(store.isBrowserWorkspace());
    EXPECT_EQ(settings.ui.editor.selection.presetId, "p") << "only the editor switch clears the selection";
    store.switchToEditor();
    EXPECT_TRUE(store.isEditorWorkspace());
    EXPECT_FALSE(store.isBrowserWorkspace());
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].workspace, "Variants Workspace");
    EXPECT_EQ(seen[1].workspace, "FullscreenPreview");
    EXPECT_EQ(seen[2].workspace, "Browser Workspace");
    EXPECT_EQ(seen[3].workspace, "Editor Workspace");
    // The observer already sees empty ids, so the selection is cleared before the publication.
    EXPECT_EQ(seen[3].presetId, "");
    EXPECT_EQ(seen[3].snapshotId, "");
}

TEST_F(Store, CropEditingChangesClearTheViewOnce) {
    store.ready = true;
    store.setCropEditing(false, true); // already false: nothing at all
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(settings.ui.editor.clearView);

    store.setCropEditing(true, false); // changed, not published
    EXPECT_TRUE(store.isCropEditing());
    EXPECT_TRUE(settings.ui.editor.clearView);
    EXPECT_TRUE(seen.empty());

    // This change publishes by itself and carries the clearView left pending by the unpublished
    // one. The plain publish after it is the second delivery, with the flag lowered.
    store.setCropEditing(false, true);
    store.publish();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].clearView);
    EXPECT_FALSE(seen[0].cropEditing);
    EXPECT_FALSE(seen[1].clearView);
}

TEST_F(Store, ClearEditorSelectionPublishesOnlyWhenAsked) {
    store.ready = true;
    settings.ui.editor.selection = {"p", "sort", "cat", "s"};
    store.clearEditorSelection(false);
    EXPECT_TRUE(seen.empty());
    // Only the first and last fields, the preset and snapshot ids, are emptied; "sort" and "cat"
    // stay.
    EXPECT_EQ(settings.ui.editor.selection, (UIState::Editor::Selection{"", "sort", "cat", ""}));
    // Publishes although the ids are already empty: the argument decides, not whether something
    // changed.
    store.clearEditorSelection(true);
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(Store, FunctionPanelAndEventStreams) {
    EXPECT_FALSE(store.isProjectsFunction());
    settings.ui.browser.panels.function = "Function Projects";
    EXPECT_TRUE(store.isProjectsFunction());

    std::vector<std::string> order;
    // ready is not set in this test: these two streams deliver without it.
    auto ints = store.intSubject().subscribe([&](int v) { order.push_back("int " + std::to_string(v)); });
    auto texts = store.textSubject().subscribe([&](const std::string& t) { order.push_back("text " + t); });
    store.publishIntEvent();
    store.showNotification("Copied"); // no presenter yet: only the stream
    store.setNotificationPresenter([&](const std::string& t, NoticeShowing showing) {
        order.push_back("toast " + t + " " +
                        (showing.durationMs ? std::to_string(*showing.durationMs) : std::string("until closed")) +
                        (showing.goesWithEditor ? " or the editor's closing" : ""));
    });
    // Without a kind the notice shows for 2000 ms, the same as followed. The text stream hears it
    // before the presenter does.
    store.showNotification("Pasted");
    // What is done or followed goes by; what the user loses or must act on stays until closed, and
    // what is about the editor's image goes with the editor.
    store.showNotification("Renamed", NoticeKind::followed);
    // damagedFile and notKept both have no duration; only damagedFile also goes with the editor.
    store.showNotification("Damaged", NoticeKind::damagedFile);
    store.showNotification("Not stored", NoticeKind::notKept);
    EXPECT_EQ(order, (std::vector<std::string>{"int 0", "text Copied", "text Pasted", "toast Pasted 2000", "text Renamed",
                                               "toast Renamed 2000", "text Damaged",
                                               "toast Damaged until closed or the editor's closing",
                                               "text Not stored", "toast Not stored until closed"}));
}

TEST_F(Store, ScreenQuestionsFollowTheMainWindow) {
    // Without a main window the answers fall back to a ratio of 2 and an empty name, even before a
    // QApplication exists.
    EXPECT_FLOAT_EQ(store.devicePixelRatio(), 2.0f);
    EXPECT_EQ(store.screenName(), "");

    // QApplication keeps references to argc and argv, so both must outlive it; it must also exist
    // before the first QWidget.
    int argc = 1;
    char name[] = "app_ui_state_store_test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QWidget window;
    store.mainWindow = &window;
    EXPECT_FLOAT_EQ(store.devicePixelRatio(), 2.0f) << "no native window yet";
    EXPECT_EQ(store.screenName(), "");
    // Showing the widget creates its native window, and from then on the answers come from that
    // window's screen.
    window.show();
    ASSERT_NE(window.windowHandle(), nullptr);
    ASSERT_NE(window.windowHandle()->screen(), nullptr);
    EXPECT_FLOAT_EQ(store.devicePixelRatio(), static_cast<float>(window.windowHandle()->screen()->devicePixelRatio()));
    EXPECT_EQ(store.screenName(), window.windowHandle()->screen()->name().toStdString());
    // The store belongs to the fixture and outlives the local window, so the pointer is cleared
    // before the window is destroyed.
    store.mainWindow = nullptr;
}

} // namespace
