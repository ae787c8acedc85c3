// The editor's handlers run as their commands: closing with the save question, reset, paste, the
// filmstrip, snapshots and the panel switches.
#include "EditorCommandsTestSupport.h"

#include "catalog/CatalogRepository.h"
#include "commands/handlers/EditorCommands.h"
#include "state/Equality.h"
#include "state/presets/PresetsManager.h"

#include "support/DialogWatcher.h"

#include <QTest>

using namespace lumivant;
using namespace lumivant::test;
namespace e = ck::editor;

namespace {

using EditorActions = EditorCommandsTest;

// Runs the editor's commands through the command manager and checks what they leave in the
// session, the UI state and the catalog. A test opens generated JPEGs, changes an edit through the
// session, calls execute, which also drains the posted events, and then reads the state back. An
// answer to a modal dialog is queued with answerNextDialog before the command runs, because its
// timer has to fire while the dialog is up. The session, the UI state and the catalog are
// singletons shared by the process, so the tests rely on the fixture's SetUp for their starting
// state.
const CatalogRepository& catalog() { return CatalogRepository::instance(); }

// The result is empty both for a path without a catalog entry and for an entry without a stored
// edit; callers cannot tell the two apart.
std::optional<EditSettings> storedEditOf(const std::string& path) {
    const std::optional<CatalogEntry> entry = catalog().findEntryByPath(path);
    return entry ? catalog().loadEntryEdit(entry->entryId) : std::nullopt;
}

void clickButton(QWidget* dialog, const QString& text) {
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        if (button->text() == text) {
            // The click may close the dialog, so the loop leaves at once instead of touching the
            // buttons that follow.
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
}

// A visible change of the current document's edit.
void changeEdit() {
    EditorSession& session = EditorSession::instance();
    states::Grain grain = session.currentDocument()->editSettings.state.grain_options;
    // Flipping instead of setting makes a difference whatever the starting value is. A second call
    // on the same edit undoes the first.
    grain.enabled = !grain.enabled;
    session.setGrain(grain, true, false);
}

} // namespace

// The cases share one open document, so their order matters: Escape and Cancel must leave it open
// and modified for the next round, and Return, which closes it, has to come last.
TEST_F(EditorActions, ClosingAsksOnlyAboutModifiedDocumentsAndOnlyReturnOrSaveCloses) {
    const std::vector<std::string> paths = openDocuments(1);
    changeEdit();
    struct Case {
        const char* name;
        std::function<void(QWidget*)> answer;
        bool closes;
    };
    const std::vector<Case> cases{
        {"Escape", [](QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); }, false},
        {"Cancel", [](QWidget* d) { clickButton(d, QStringLiteral("Cancel")); }, false},
        {"Return", [](QWidget* d) { QTest::keyClick(d, Qt::Key_Return); }, true},
    };
    for (const Case& c : cases) {
        QString question;
        // The captured locals belong to this round of the loop, so the dialog has to be answered
        // within the execute below.
        answerNextDialog([&question, &c](QWidget* dialog) {
            // Read before answering, since the answer may close the dialog. If no dialog appears,
            // the question stays empty and the comparison below fails.
            question = dialog->findChild<QLabel*>()->text();
            c.answer(dialog);
        });
        execute(e::CloseEditor_Cancel);
        EXPECT_EQ(question, QStringLiteral("Save changes done in this editing session?")) << c.name;
        EXPECT_EQ(session().hasDocument(), !c.closes) << c.name;
        EXPECT_EQ(ui().workspace, c.closes ? workspaces::browser : workspaces::editor) << c.name;
    }
    const std::optional<EditSettings> stored = storedEditOf(paths[0]);
    ASSERT_TRUE(stored.has_value()) << "Return saved";
    // The image was opened without an earlier edit and its grain was flipped once, so the stored
    // value is the opposite of the default.
    EXPECT_EQ(stored->state.grain_options.enabled, !State::defaults().grain_options.enabled);

    // "Don't save" closes without storing.
    ui().workspace = workspaces::editor;
    // A new file is needed: the first one has a stored edit by now, so a check that nothing was
    // stored would fail for it.
    const std::string other = writeTestJpeg(folder(), "other.jpg");
    session().openImages({other}, "");
    changeEdit();
    answerNextDialog([](QWidget* d) { clickButton(d, QStringLiteral("Don't save")); });
    execute(e::CloseEditor_Cancel);
    EXPECT_EQ(ui().workspace, workspaces::browser);
    EXPECT_FALSE(storedEditOf(other).has_value());
}

TEST_F(EditorActions, ResetPasteAndTheFilmstripCopies) {
    openDocuments(3);
    // This edit carries a mark in the crop, in lum_raw and in the film state, so the checks can
    // tell which of these parts a command carries over and which it leaves out.
    EditSettings edited = current().editSettings;
    edited.crop.enabled = true;
    edited.crop.rotation = 5.0;
    edited.lum_raw.white_balance = "daylight";
    edited.state.grain_options.enabled = !edited.state.grain_options.enabled;
    session().applyEditSettings(edited, true, false);
    execute(e::clip::CopyCurrentEdits);
    // The pastes further down prove nothing with an empty clipboard, so the test stops here if the
    // copy failed.
    ASSERT_TRUE(session().hasCopiedEdits());

    // Applying to the filmstrip leaves the current document alone and marks the others modified.
    const bool currentModified = current().modified;
    execute(e::clip::ApplyCurrentToFilmstrip);
    // Document 0 is the current one, so the loop over the others starts at 1.
    for (int i = 1; i < 3; ++i) {
        const Document& other = session().documents()[static_cast<std::size_t>(i)];
        EXPECT_TRUE(other.modified) << i;
        EXPECT_EQ(other.editSettings.crop.rotation, 5.0) << "the whole edit, crop included";
    }
    EXPECT_EQ(current().modified, currentModified);

    execute(e::edit::ResetAll);
    EXPECT_FALSE(current().editSettings.crop.enabled);
    EXPECT_EQ(current().editSettings.crop.rotation, 0.0);
    // Reset covers lum_raw as well as the crop and the film state, so the "daylight" expected
    // after a paste can only come from the clipboard.
    EXPECT_EQ(current().editSettings.lum_raw, LumRawSettings{});
    EXPECT_EQ(current().editSettings.state.grain_options.enabled, State::defaults().grain_options.enabled);

    // Pasting never brings a crop; the strip's paste goes to the current document, whatever cell.
    for (const char* key : {e::clip::PasteToCurrentEdits, e::strip::PasteEdits}) {
        // Clears what the previous round pasted; otherwise the second command could pass on the
        // result of the first.
        execute(e::edit::ResetAll);
        // The argument names the third document while the checks look at the current one, which
        // shows that the item does not redirect the paste.
        execute(key, CommandArgs{.item = session().documents()[2].path});
        EXPECT_FALSE(current().editSettings.crop.enabled) << key;
        // The copied edit has a rotation of 5.0, which ApplyCurrentToFilmstrip carried over above;
        // a paste leaves it at the 0.0 of the reset.
        EXPECT_EQ(current().editSettings.crop.rotation, 0.0) << key;
        EXPECT_EQ(current().editSettings.lum_raw.white_balance, "daylight") << key;
        EXPECT_EQ(current().editSettings.state.grain_options.enabled, edited.state.grain_options.enabled) << key;
    }
}

TEST_F(EditorActions, OnlyTheFirstSnapshotOpensTheSnapshotsPanel) {
    openDocuments(2);
    // Declared before the subscription that writes to it, so it is destroyed after that
    // subscription.
    std::vector<std::string> notes;
    rx::Disposable listening =
        UIStateStore::instance().textSubject().subscribe([&notes](const std::string& text) { notes.push_back(text); });
    // Starts from another panel, so that the switch to the snapshots is visible.
    ui().editor.panels.function = panels::functionPresets;
    execute(e::tools::AddSnapshot);
    const std::string first = ui().editor.selection.snapshotId;
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(ui().editor.panels.function, panels::functionSnapshots);
    EXPECT_EQ(notes, std::vector<std::string>{"Snapshot saved"});

    ui().editor.panels.function = panels::functionPresets;
    std::this_thread::sleep_for(std::chrono::milliseconds(3)); // names are of milliseconds
    execute(e::tools::AddSnapshot);
    EXPECT_NE(ui().editor.selection.snapshotId, first);
    EXPECT_EQ(ui().editor.panels.function, panels::functionPresets) << "a later snapshot keeps the panel";

    // The strip's snapshot is of the clicked document and leaves the panels alone.
    const std::string second = session().documents()[1].path;
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    execute(e::strip::AddSnapshot, CommandArgs{.item = second});
    const std::optional<CatalogEntry> entry = catalog().findEntryByPath(second);
    ASSERT_TRUE(entry.has_value());
    const std::vector<SnapshotInfo> snapshots = catalog().listSnapshots(entry->entryId);
    // The two earlier snapshots belong to the first document, so the clicked one has exactly this
    // one.
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(ui().editor.selection.snapshotId, snapshots[0].id);
    // Searching backwards from position 0 can match only at the start, so 0 means the name begins
    // with the prefix; what follows depends on the time.
    EXPECT_EQ(snapshots[0].name.rfind("Snapshot ", 0), 0u);
    EXPECT_EQ(ui().editor.panels.function, panels::functionPresets);

    // Not written yet: says so and changes nothing.
    QString message;
    answerNextDialog([&message](QWidget* dialog) {
        message = dialog->findChild<QLabel*>()->text();
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    execute(e::tools::SaveEditsToSnapshot_Contextual, CommandArgs{.item = snapshots[0].id});
    EXPECT_EQ(message, QStringLiteral("Not implemented yet"));
    EXPECT_EQ(catalog().listSnapshots(entry->entryId).size(), 1u);
}

TEST_F(EditorActions, MaximizeHidesEverythingAndRestoresTheRememberedPanels) {
    openDocuments(1);
    // A reference into the live state, so each check sees what the last command wrote.
    UIState::Editor::Panels& p = ui().editor.panels;
    // One panel off and one on: a restore that simply showed everything, or nothing, would fail
    // below.
    p.histogram = false;
    p.statusBar = true;
    execute(e::view::SwitchMaximizeClient);
    EXPECT_EQ(p.function, "");
    EXPECT_EQ(p.tools, "");
    EXPECT_FALSE(p.histogram || p.filmstrip || p.statusBar);
    execute(e::view::SwitchMaximizeClient);
    EXPECT_EQ(p.function, panels::functionPresets);
    EXPECT_EQ(p.tools, panels::tools);
    EXPECT_FALSE(p.histogram);
    EXPECT_TRUE(p.statusBar);

    // Nothing remembered as shown: histogram, filmstrip and status bar all come back, since a
    // filmstrip of one image does not count.
    p.histogram = p.statusBar = p.filmstrip = false;
    p.histogramSaved = p.statusBarSaved = false;
    p.filmstripSaved = true;
    execute(e::view::SwitchUtilityPanel);
    EXPECT_TRUE(p.histogram && p.filmstrip && p.statusBar);
    execute(e::view::HideShowSnapshotsPanel);
    EXPECT_EQ(p.function, "") << "hides the left panel even when it shows presets";
}

TEST_F(EditorActions, PresetsAndSnapshotsReachTheWholeFilmstripAndRestoreTakesTheStoredFilmState) {
    openDocuments(3);
    const PresetEntry* preset = nullptr;
    for (const PresetEntryPtr& entry : PresetsManager::instance().allPresets().entries()) {
        // The last branded preset wins. The pointer is borrowed from the entry and holds only as
        // long as something owns that entry.
        if (entry->kind == PresetsManager::brandedKind) preset = entry.get();
    }
    ASSERT_NE(preset, nullptr);
    {
        DialogWatcher watcher;
        execute(e::tools::ApplyPresetToFilmstrip, CommandArgs{.preset = std::string("/no/such.lvpreset")});
        // Gives a dialog that opens with a delay the time to appear before the watcher is asked.
        pumpFor(std::chrono::milliseconds(50));
        EXPECT_TRUE(watcher.seen().empty()) << "an unknown preset is ignored silently";
        for (const Document& document : session().documents()) EXPECT_FALSE(document.modified);
    }
    execute(e::tools::ApplyPresetToFilmstrip, CommandArgs{.preset = preset->path});
    // Unlike ApplyCurrentToFilmstrip, this command changes the current document too, so the loop
    // covers them all.
    for (const Document& document : session().documents()) {
        EXPECT_TRUE(document.modified) << document.path;
        EXPECT_EQ(document.editSettings.state.grain_options, preset->state.grain_options) << document.path;
    }

    // A snapshot of an edit, then every document takes it.
    changeEdit();
    // The preset has already set the grain and the flip is relative to it, so the value is
    // remembered here instead of being assumed.
    const bool snapshotGrain = current().editSettings.state.grain_options.enabled;
    execute(e::tools::AddSnapshot);
    const std::string snapshot = ui().editor.selection.snapshotId;
    execute(e::edit::ResetAll);
    execute(e::tools::ApplySnapshotToFilmstrip, CommandArgs{.item = snapshot});
    for (const Document& document : session().documents()) {
        EXPECT_EQ(document.editSettings.state.grain_options.enabled, snapshotGrain) << document.path;
    }

    // Restore: the film state of the edit stored when the image was last closed.
    const std::string path = current().path;
    execute(e::CloseEditor_Apply);
    ui().workspace = workspaces::editor;
    session().openImages({path}, "");
    ASSERT_TRUE(current().hasStoredEdit);
    changeEdit();
    // Makes sure there is something to undo: if the grain still matched the stored edit, a restore
    // that did nothing would pass.
    ASSERT_NE(current().editSettings.state.grain_options.enabled, snapshotGrain);
    execute(e::edit::RestoreLastSession);
    EXPECT_EQ(current().editSettings.state.grain_options.enabled, snapshotGrain);
}
