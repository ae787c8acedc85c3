// The global and variants commands: the preferences with and without a known update (a loopback
// update server), the metadata of the right image, the current edit after a profile reload, and
// Esc in the variants workspace.
#include "EditorCommandsTestSupport.h"

#include "app/UpdateCheckService.h"
#include "catalog/BrowserModel.h"
#include "commands/handlers/GlobalCommands.h"
#include "profiles/CoreAssetsManager.h"
#include "ui/SettingsDialog.h"
#include "ui/UpdateCheckAccess.h"

#include "support/DialogWatcher.h"
#include "support/VersionServer.h"

#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <QTest>

using namespace lumivant;
using namespace lumivant::test;

namespace {

using GlobalCommands = EditorCommandsTest;

// Every label text of the widget and its children.
QStringList labelTexts(QWidget* widget) {
    // findChildren descends through the whole subtree and returns hidden labels too, so a text
    // found here need not be visible on screen.
    QStringList texts;
    for (QLabel* label : widget->findChildren<QLabel*>()) texts << label->text();
    return texts;
}

// The preferences' chosen page and what its labels say; the dialog is closed.
struct SeenPreferences {
    QString page;
    QStringList labels;
};
// Call this before the command that opens the preferences, once for each opening. The tests read
// `seen` directly after that command, so the dialog has to be answered and closed while the
// command is still running. `seen` is held by reference and must outlive the answer.
void watchPreferences(SeenPreferences& seen) {
    answerNextDialog([&seen](QWidget* widget) {
        auto* dialog = qobject_cast<SettingsDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        seen.page = dialog->pageList()->currentItem()->text();
        // Only the chosen page is searched, so a label on another page can't satisfy a check.
        seen.labels = labelTexts(dialog->pageStack()->currentWidget());
        dialog->reject();
    });
}

} // namespace

// The offset is half of window size minus dialog size, added to the window's corner. First case: x
// = 100 + (1200 - 800) / 2 = 300 and y = 50 + 199 / 2 = 149. In the third, 1 / 2 is 0, so x stays
// -300; halving a sum that includes the negative corner would truncate to -299 instead.
TEST(CenterOnMainWindow, HalvesAreTruncatedTowardZero) {

    struct Case {
        QRect window;
        QSize dialog;
        QPoint expected;
    } const cases[]{
        {{100, 50, 1200, 800}, {800, 601}, {300, 149}},
        {{100, 50, 1200, 800}, {1201, 803}, {100, 49}}, // -1/2 is 0, -3/2 is -1
        {{-300, 0, 101, 101}, {100, 100}, {-300, 0}},
    };
    // Neither widget is shown, so pos() and size() are what move and resize set, with no window
    // manager involved.
    for (const Case& c : cases) {
        QWidget window;
        window.move(c.window.topLeft());
        window.resize(c.window.size());
        QWidget dialog;
        dialog.resize(c.dialog);
        commands::centerOnMainWindow(&dialog, &window);
        EXPECT_EQ(dialog.pos(), c.expected);
    }
    // Without a main window there is nothing to center on, and the dialog keeps its place.
    QWidget alone;
    alone.move(7, 8);
    commands::centerOnMainWindow(&alone, nullptr);
    EXPECT_EQ(alone.pos(), QPoint(7, 8));
}

TEST_F(GlobalCommands, PreferencesShowAKnownUpdateOnceAndCheckingOpensTheUpdatePage) {
    VersionServer server;
    // The version is high enough to count as newer than the running one, whichever that is.
    server.body = "[" + betaEntry("999.0.0") + "]";
    UpdateCheckService updates(server.url());
    installUpdateCheckAccess(updates.access());
    std::vector<bool> announced;
    // Every state change is kept in order, so the comparison below also catches a repeated
    // announcement.
    QObject::connect(&updates, &UpdateCheckService::updateStateChanged, [&announced](bool a) { announced.push_back(a); });

    SeenPreferences seen;
    watchPreferences(seen);
    commands::checkForUpdates(updates);
    EXPECT_EQ(seen.page, QStringLiteral("Software Update")) << "also before anything is known";
    // The answer arrives through the event loop, after checkForUpdates has returned. The rest of
    // the test needs a known update, so a timeout ends it here.
    ASSERT_TRUE(pumpUntil([&updates] { return updates.isUpdateAvailable(); }, std::chrono::seconds(20)));

    // With an update pending, showSettings picks the update page by itself. Showing it marks the
    // update as seen, which is the `false` that follows `true` in `announced`.
    watchPreferences(seen);
    commands::showSettings(updates);
    EXPECT_EQ(seen.page, QStringLiteral("Software Update"));
    EXPECT_TRUE(seen.labels.contains(QStringLiteral("A new version is available: 999.0.0"))) << seen.labels.join("|").toStdString();
    EXPECT_FALSE(updates.isUpdateAvailable()) << "seen once shown";
    EXPECT_EQ(announced, (std::vector<bool>{true, false}));

    // Now that the update has been seen, the preferences open on the first page of the list. A
    // second dialog supplies its name, so reordering or renaming pages doesn't break the test.
    watchPreferences(seen);
    commands::showSettings(updates);
    SettingsDialog reference;
    EXPECT_EQ(seen.page, reference.pageList()->item(0)->text());
    // The installed access belongs to the local service, so an empty one replaces it before the
    // service goes out of scope.
    installUpdateCheckAccess({});
}

TEST_F(GlobalCommands, MetadataPrefersTheEditorsImageAndNeedsExactlyOneOtherwise) {
    const std::string a = writeTestJpeg(folder(), "selected-a.jpg");
    const std::string b = writeTestJpeg(folder(), "selected-b.jpg");
    BrowserModel& model = BrowserModel::instance();
    model.setSelection({a, b});
    ui().workspace = workspaces::browser;
    EXPECT_FALSE(enabled(ck::global::ShowMetadata));
    {
        // The command is executed although it is disabled, so the handler itself must cope with
        // two images. The 100 ms of pumping give a late dialog time to show up.
        DialogWatcher watcher;
        execute(ck::global::ShowMetadata);
        pumpFor(std::chrono::milliseconds(100));
        EXPECT_TRUE(watcher.seen().empty()) << "two images and no document: nothing";
    }
    model.setSelection({a});
    EXPECT_TRUE(enabled(ck::global::ShowMetadata));
    QStringList labels;
    // The answer is set up before execute, and Esc closes the dialog once its labels are copied.
    answerNextDialog([&labels](QWidget* dialog) {
        labels = labelTexts(dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    execute(ck::global::ShowMetadata);
    EXPECT_TRUE(labels.contains(QStringLiteral("selected-a.jpg"))) << labels.join("|").toStdString();

    // An open document wins over the selection, also seen from the browser.
    openDocuments(1);
    EXPECT_TRUE(enabled(ck::global::ShowMetadata));
    answerNextDialog([&labels](QWidget* dialog) {
        labels = labelTexts(dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    // selected-a.jpg is still selected here, so its absence from the labels proves that the two
    // sources aren't mixed.
    execute(ck::global::ShowMetadata);
    EXPECT_TRUE(labels.contains(QStringLiteral("image0.jpg"))) << labels.join("|").toStdString();
    EXPECT_FALSE(labels.contains(QStringLiteral("selected-a.jpg")));
    // The model is a singleton, so a selection left behind would reach later tests.
    model.clearSelection();
}

TEST_F(GlobalCommands, AProfileReloadTakesTheDefaultFilmProfileAsAnEditToUndo) {
    ASSERT_TRUE(CoreAssetsManager::instance().hasFilmProfiles());
    openDocuments(1);
    EditSettings edit = current().editSettings;
    edit.state.film.profile.id = "some-other-film";
    session().applyEditSettings(edit, true, false);
    // Moving the clock on and flushing records the change to some-other-film as a step of its own.
    // Were it still pending at the reload, Undo might go back past it to the profile the document
    // was opened with.
    advance(Ms(10'000));
    history().flushPending();
    quiet();
    std::vector<bool> renderRequests;
    rx::Disposable listening = UIStateStore::instance().uiStateSubject().subscribe(
        [&renderRequests](const UIState& state) { renderRequests.push_back(state.editor.presetRenderRequested); });
    execute(ck::global::ReinitReloadedProfiles);
    EXPECT_EQ(current().editSettings.state.film.profile.id, CoreAssetsManager::defaultFilmProfileId());
    // Exactly one UI state is published, with the render request set; a second one would add an
    // element and fail.
    EXPECT_EQ(renderRequests, std::vector<bool>{true});
    advance(Ms(10'000));
    history().flushPending();
    ASSERT_TRUE(enabled(ck::editor::edit::Undo));
    execute(ck::editor::edit::Undo);
    EXPECT_EQ(current().editSettings.state.film.profile.id, "some-other-film");
}

// The reload at the end of a profile update, on a document whose edit already names the default
// film (a first start: the image was opened before the profiles were installed). Nothing of the
// edit changes, so nothing is offered to undo and the document stays unmodified; the tools hear
// the edit again.
TEST_F(GlobalCommands, AProfileReloadThatChangesNothingIsNoEdit) {
    ASSERT_TRUE(CoreAssetsManager::instance().hasFilmProfiles());
    openDocuments(1);
    quiet();
    // The test rests on this: with another film, the reload would be a real edit, as in the test
    // above.
    ASSERT_EQ(current().editSettings.state.film.profile.id, CoreAssetsManager::defaultFilmProfileId());
    advance(Ms(10'000));
    std::vector<EditSettings> published;
    // Subscribed only once the document is open and quiet, so that what arrives comes from the
    // reload.
    rx::Disposable listening = session().editSettingsSubject().subscribe(
        [&published](const EditSettings& edit) { published.push_back(edit); });
    CoreAssetsManager::instance().init(); // as the profile updater's end reloads the catalogue
    runPosted();
    // Gives an edit recorded by mistake the time to become a history step, so that Undo would show
    // it.
    advance(Ms(10'000));
    history().flushPending();
    EXPECT_FALSE(enabled(ck::editor::edit::Undo));
    EXPECT_FALSE(current().modified);
    EXPECT_FALSE(session().hasModifiedDocuments());
    ASSERT_EQ(published.size(), 1u);
    EXPECT_FALSE(published[0].suppress_refresh) << "every tool refreshes";
    EXPECT_EQ(published[0].change_kind, change_kind::film_state) << "the renderer was handed the State";
}

TEST_F(GlobalCommands, EscLeavesTheVariantsWorkspaceButNotFromATextField) {
    ui().workspace = workspaces::variants;
    {
        QLineEdit field;
        field.show();
        // A widget gets the keyboard focus only in the active window, so the field's window is
        // activated first.
        QApplication::setActiveWindow(&field);
        field.setFocus();
        // The key press isn't taken by a hotkey and the workspace stays. The field is destroyed at
        // the end of this block, so the next Esc meets no text field.
        EXPECT_FALSE(press({}, Qt::Key_Escape));
        EXPECT_EQ(ui().workspace, workspaces::variants);
    }
    EXPECT_TRUE(press({}, Qt::Key_Escape));
    EXPECT_EQ(ui().workspace, workspaces::browser);
    ui().workspace = workspaces::editor;
    EXPECT_FALSE(enabled(ck::variants::Cancel));
}
