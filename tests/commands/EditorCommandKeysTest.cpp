// The editor's command table as the keyboard reaches it: panel keys, the held Space, Return and Esc
// in and out of the crop mode and in text fields, and what one document or the crop mode disables.
#include "EditorCommandsTestSupport.h"

#include "catalog/CatalogRepository.h"
#include "state/presets/PresetFile.h"
#include "state/presets/PresetsManager.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace lumivant;
using namespace lumivant::test;
namespace e = ck::editor;

namespace {

// Initialising this namespace-scope pointer registers the environment before the tests run.
// GoogleTest takes ownership of the object, so nothing here deletes it.
const auto* const startedProcess =
    ::testing::AddGlobalTestEnvironment(new StartedSessionProcess("lumivant-editor-commands-test"));

using EditorKeys = EditorCommandsTest;

} // namespace

TEST_F(EditorKeys, QTogglesThePresetsPanelAndLeftPanelBringsItBack) {
    UIState::Editor::Panels& panels = ui().editor.panels;
    panels.function.clear();
    // The remembered panel differs from the presets on purpose: Q must open the presets themselves
    // and not whatever was closed last. Closing then stores the closed panel here, which is the
    // one FunctionPanel brings back.
    panels.functionSaved = panels::functionSnapshots;
    EXPECT_TRUE(press({}, Qt::Key_Q));
    EXPECT_EQ(panels.function, panels::functionPresets);
    EXPECT_TRUE(press({}, Qt::Key_Q));
    EXPECT_EQ(panels.function, "");
    EXPECT_EQ(panels.functionSaved, panels::functionPresets);
    execute(e::view::FunctionPanel);
    EXPECT_EQ(panels.function, panels::functionPresets);
    // W switches to the snapshots from the presets, and closes them again.
    EXPECT_TRUE(press({}, Qt::Key_W));
    EXPECT_EQ(panels.function, panels::functionSnapshots);
    EXPECT_TRUE(press({}, Qt::Key_W));
    EXPECT_EQ(panels.function, "");
    EXPECT_EQ(panels.functionSaved, panels::functionSnapshots);
}

TEST_F(EditorKeys, SpaceHoldsTheOriginalAndItsReleaseIgnoresModifiers) {
    const bool& original = ui().editor.view.previewOriginal;
    // The key events below are sent one by one to the manager, so the command states are refreshed
    // by hand first.
    manager().updateCommandStates();
    EXPECT_TRUE(manager().handleKeyEvent(Qt::Key_Space, QEvent::KeyPress));
    runPosted();
    EXPECT_TRUE(original);
    // Shift goes down while Space is held. If the release needed an equal modifier set as the
    // press does, it would be missed and the original would stay on show.
    manager().handleKeyEvent(Qt::Key_Shift, QEvent::KeyPress);
    EXPECT_TRUE(manager().handleKeyEvent(Qt::Key_Space, QEvent::KeyRelease));
    runPosted();
    EXPECT_FALSE(original) << "the release clears it with Shift held";
    EXPECT_FALSE(manager().handleKeyEvent(Qt::Key_Space, QEvent::KeyPress)) << "Shift+Space is no hotkey";
    runPosted();
    EXPECT_FALSE(original);
    // Balances the Shift press above so that the modifier does not stay in the held set.
    manager().handleKeyEvent(Qt::Key_Shift, QEvent::KeyRelease);
}

TEST_F(EditorKeys, ReturnAndEscLeaveTheCropModeFirstThenTheEditor) {
    const std::vector<std::string> paths = openDocuments(1);
    UIStateStore& store = UIStateStore::instance();
    // With the crop mode on, one press of either key ends only that mode; the workspace and the
    // document must stay as they were. The editor closes on a further press, checked for each key
    // after the loop.
    for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
        store.setCropEditing(true, true);
        EXPECT_TRUE(press({}, key));
        EXPECT_FALSE(store.isCropEditing());
        EXPECT_EQ(ui().workspace, workspaces::editor);
        EXPECT_TRUE(session().hasDocument());
    }
    // Unmodified: Esc closes without a question.
    EXPECT_TRUE(press({}, Qt::Key_Escape));
    EXPECT_EQ(ui().workspace, workspaces::browser);
    EXPECT_FALSE(session().hasDocument());

    // Esc has closed the document and switched the workspace, so both are restored by hand, with
    // the same path, before Return is tried.
    ui().workspace = workspaces::editor;
    session().openImages(paths, "");
    EXPECT_TRUE(press({}, Qt::Key_Return));
    EXPECT_EQ(ui().workspace, workspaces::browser);
    EXPECT_FALSE(session().hasDocument());
    EXPECT_TRUE(CatalogRepository::instance().findEntryByPath(paths[0]).has_value()) << "Return saved the edit";
}

TEST_F(EditorKeys, EscInATextFieldClosesTheEditorButNotTheCropMode) {
    openDocuments(1);
    QLineEdit field;
    field.show();
    QApplication::setActiveWindow(&field);
    field.setFocus();
    // The checks below depend on the field having the keyboard focus, so the test stops here if it
    // does not.
    ASSERT_EQ(QApplication::focusWidget(), &field);
    UIStateStore& store = UIStateStore::instance();
    store.setCropEditing(true, true);
    // In a text field the crop mode does not take Esc, and it also keeps Esc from closing the
    // editor. Neither command fires until the mode is switched off below.
    EXPECT_FALSE(press({}, Qt::Key_Escape));
    EXPECT_TRUE(store.isCropEditing());
    EXPECT_EQ(ui().workspace, workspaces::editor);
    store.setCropEditing(false, true);
    EXPECT_FALSE(press({}, Qt::Key_R)) << "single letters belong to the field";
    EXPECT_TRUE(press({}, Qt::Key_Escape));
    EXPECT_EQ(ui().workspace, workspaces::browser);
}

TEST_F(EditorKeys, WhatNeedsACopyTwoDocumentsOrNoCropModeIsDisabledWithout) {
    openDocuments(1);
    EXPECT_FALSE(press({Qt::Key_Control, Qt::Key_Shift}, Qt::Key_V)) << "nothing copied yet";
    QPushButton exportAll;
    manager().addControl(e::BatchExport_AllEditorContexts, &exportAll, nullptr, nullptr);
    // The button is shown explicitly after binding, so its being hidden further down comes from
    // the disabled command and not from never having been shown.
    exportAll.show();
    const std::vector<const char*> needTwo{e::tools::ArrowLeft, e::tools::ArrowRight, e::clip::ApplyCurrentToFilmstrip,
                                           e::BatchExport_AllEditorContexts};
    for (const char* key : needTwo) EXPECT_FALSE(enabled(key)) << key;
    EXPECT_FALSE(exportAll.isVisible()) << "Export All hides while disabled";
    EXPECT_FALSE(press({}, Qt::Key_Left));

    // Clearing first makes the count exactly two rather than adding to the document already open.
    session().clearDocuments();
    openDocuments(2);
    for (const char* key : needTwo) EXPECT_TRUE(enabled(key)) << key;
    EXPECT_TRUE(exportAll.isVisible());

    // A change to undo, then the crop mode.
    states::Grain grain = current().editSettings.state.grain_options;
    // Flipping the flag makes a real change whatever the current value is, so there is something
    // to undo.
    grain.enabled = !grain.enabled;
    session().setGrain(grain, true, false);
    advance(Ms(10'000));
    // Flushing records what the history still holds as pending, so that Undo has an entry when its
    // state is checked below.
    history().flushPending();
    // The copy is what lets Paste be enabled later on, while the crop mode is active.
    execute(e::clip::CopyCurrentEdits);
    const std::vector<const char*> notWhileCropping{e::edit::Undo, e::edit::ResetAll, e::view::SwitchHistogram,
                                                    e::view::SwitchClipping, e::view::ShowPreview,
                                                    e::BatchExport_CurrentEditorContext};
    // Each key is first seen enabled, so its disabled state two lines later can only come from the
    // crop mode.
    for (const char* key : notWhileCropping) EXPECT_TRUE(enabled(key)) << key;
    UIStateStore::instance().setCropEditing(true, true);
    for (const char* key : notWhileCropping) EXPECT_FALSE(enabled(key)) << key;
    // Redo is kept out of the list because nothing has been undone: it could not pass the enabled
    // check made before the crop mode.
    EXPECT_FALSE(enabled(e::edit::Redo));
    EXPECT_FALSE(press({Qt::Key_Control}, Qt::Key_E));
    EXPECT_FALSE(press({}, Qt::Key_I));
    EXPECT_TRUE(enabled(e::view::FunctionPanel)) << "the panel switches still work";
    EXPECT_TRUE(enabled(e::clip::PasteToCurrentEdits));
    EXPECT_TRUE(press({}, Qt::Key_Q));
    EXPECT_EQ(ui().editor.panels.function, "");
}

TEST_F(EditorKeys, BackspaceDeletesOnlyAUserPresetWithThePresetsPanelOpen) {
    PresetsManager& presets = PresetsManager::instance();
    PresetEntry mine = preset_file::makeEmpty();
    mine.kind = PresetsManager::userKind;
    mine.caption = "Backspace";
    ASSERT_TRUE(presets.savePreset(mine));
    // The saved preset is expected at the end of the list, so its path is read back from the last
    // position. A failed save stops the test before this.
    const std::string path = PresetsManager::presetAt(presets.allPresets(), presets.allPresets().size() - 1).path;
    ASSERT_TRUE(std::filesystem::exists(path));
    std::string branded;
    // Keeps the path of the last branded preset found; which one it is does not matter, only its
    // kind.
    for (const PresetEntryPtr& preset : presets.allPresets().entries()) {
        if (preset->kind == PresetsManager::brandedKind) branded = preset->path;
    }
    ASSERT_FALSE(branded.empty()) << "the bundle ships branded presets";

    // Backspace is refused for a branded preset, then for the user preset with another panel open.
    // Only when the user preset is selected and the presets panel is open does the key fire.
    ui().editor.selection.presetId = branded;
    EXPECT_FALSE(press({}, Qt::Key_Backspace));
    ui().editor.selection.presetId = path;
    ui().editor.panels.function = panels::functionSnapshots;
    EXPECT_FALSE(press({}, Qt::Key_Backspace)) << "the presets panel is closed";
    ui().editor.panels.function = panels::functionPresets;
    std::string question;
    // The answer has to be arranged before the key press, because the dialog opens while the
    // command runs. The handler copies the question's text before it clicks Yes, since the click
    // ends the dialog.
    answerNextDialog([&question](QWidget* dialog) {
        question = dialog->findChild<QLabel*>()->text().toStdString();
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
            if (button->text() == QStringLiteral("Yes")) button->click();
        }
    });
    EXPECT_TRUE(press({}, Qt::Key_Backspace));
    EXPECT_EQ(question, "Are you sure you want to delete the preset \"Backspace\"?");
    // Deleting must remove both the file and the entry in the manager's list.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(presets.findPreset(path), nullptr);
}

// Ctrl+Shift+V right after Ctrl+Shift+C pastes: the copy itself brings the paste command on, with
// no other publication between the two keys (a user types them one after the other).
TEST_F(EditorKeys, PasteRightAfterCopyWithNothingPublishedBetween) {
    openDocuments(1);
    quiet();
    // Sends the whole chord straight to the manager and asks for no state refresh. The result is
    // that of the main key's press; the releases follow in reverse order to leave no modifier
    // held, and the posted action runs last.
    const auto typeUnrefreshed = [](int key) {
        manager().handleKeyEvent(Qt::Key_Control, QEvent::KeyPress);
        manager().handleKeyEvent(Qt::Key_Shift, QEvent::KeyPress);
        const bool fired = manager().handleKeyEvent(key, QEvent::KeyPress);
        manager().handleKeyEvent(key, QEvent::KeyRelease);
        manager().handleKeyEvent(Qt::Key_Shift, QEvent::KeyRelease);
        manager().handleKeyEvent(Qt::Key_Control, QEvent::KeyRelease);
        runPosted();
        return fired;
    };
    manager().updateCommandStates();
    ASSERT_FALSE(manager().command(e::clip::PasteToCurrentEdits)->isEnabled()) << "nothing copied yet";
    EXPECT_TRUE(typeUnrefreshed(Qt::Key_C));
    // Read from the command itself with no update requested since the copy, so the copy alone must
    // have enabled it.
    EXPECT_TRUE(manager().command(e::clip::PasteToCurrentEdits)->isEnabled());
    EXPECT_TRUE(typeUnrefreshed(Qt::Key_V)) << "Paste did not fire right after Copy";
}
