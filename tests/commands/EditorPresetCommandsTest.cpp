// The preset commands over the program's presets manager (user and imported presets in the private
// data home, the bundle's branded presets): the file dialogs and questions answered as a user
// would, files that are not presets, and presets that are not the user's.
#include "EditorCommandsTestSupport.h"

#include "commands/handlers/EditorCommands.h"
#include "state/presets/PresetFile.h"
#include "state/presets/PresetsManager.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include <fstream>
#include <sstream>

using namespace lumivant;
using namespace lumivant::test;
namespace fs = std::filesystem;
namespace t = ck::editor::tools;

namespace {

// Runs the preset commands against the program's presets manager and real files, and checks the
// files, the selection, the remembered settings and the messages. A preset's identifier is the
// path of its file, so the same string goes to the commands, to the manager and to the file
// functions. Dialog answers are queued before execute, and an answer may queue the next one when a
// second dialog follows. The fixture collects message texts and render flags as they come, so a
// test clears them before the command it judges.
class PresetCommands : public EditorCommandsTest {
protected:
    // Subscribes only after the base set-up, so the publications made during it are not recorded.
    void SetUp() override {
        EditorCommandsTest::SetUp();
        subscriptions_ += UIStateStore::instance().uiStateSubject().subscribe(
            [this](const UIState& state) { renderRequests.push_back(state.editor.presetRenderRequested); });
    }

    static PresetsManager& presets() { return PresetsManager::instance(); }

    // A user preset saved by the manager; its identifier.
    static std::string userPreset(const std::string& caption) {
        PresetEntry preset = preset_file::makeEmpty();
        preset.kind = PresetsManager::userKind;
        preset.caption = caption;
        EXPECT_TRUE(presets().savePreset(preset));
        // The path comes from the list and not from the local entry; this relies on the newest
        // user preset standing last.
        return PresetsManager::presetAt(presets().allPresets(), presets().allPresets().size() - 1).path;
    }

    static std::string brandedPreset() {
        for (const PresetEntryPtr& preset : presets().allPresets().entries()) {
            if (preset->kind == PresetsManager::brandedKind) return preset->path;
        }
        ADD_FAILURE() << "the bundle ships branded presets";
        return {};
    }

    // Every message box's text; the box is closed.
    void recordMessages() {
        // One call answers one dialog, so it has to be repeated for each message expected. It
        // takes whatever modal dialog is up, so it must not be queued while an earlier dialog is
        // still waiting for its own answer.
        answerNextDialog([this](QWidget* dialog) {
            messages.push_back(dialog->findChild<QLabel*>()->text().toStdString());
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
    }

    // After the open document's preparation and the preset thumbnails the session asks for on its
    // own: the render requests seen from here on are the commands'.
    void quietRequests() {
        quiet();
        // Cleared after the wait and not before, since the session's own requests arrive during
        // it.
        renderRequests.clear();
    }

    // One element for each UI state publication, holding the flag's value at that moment. A false
    // element is a publication that asked for no thumbnails.
    std::vector<bool> renderRequests;
    std::vector<std::string> messages;
};

std::string readFile(const std::string& path) {
    // Binary mode keeps line endings as they are, so that two reads can be compared byte for byte.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the file is complete when the
    // function returns.
    std::ofstream(path, std::ios::binary) << text;
}

// Answers the next file dialog with the path: `inspect` looks at the dialog first, `beforeAccept`
// runs once the path is selected, `then` once the dialog is accepted.
void chooseFile(const std::string& path, std::function<void(QFileDialog*)> inspect = {},
                std::function<void()> beforeAccept = {}, std::function<void()> then = {}) {
    // Captures by value, because the answer runs after this function has returned and its
    // parameters are gone.
    answerNextDialog([=](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        // Has to run before the name field is overwritten, as the export test reads the proposed
        // name from it.
        if (inspect) inspect(dialog);
        // Typed, as a user would: the name field has the focus.
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QString::fromStdString(path));
        if (beforeAccept) beforeAccept();
        // QFileDialog declares accept as protected, so the slot is called by its name.
        QMetaObject::invokeMethod(dialog, "accept");
        // Runs after the accept, so that an answer queued here meets the next dialog and not this
        // one.
        if (then) then();
    });
}

// The names the dialog's file view lists once its folder has loaded.
QStringList listedNames(QFileDialog* dialog) {
    QStringList names;
    QAbstractItemView* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("treeView"));
    if (view == nullptr) return names;
    // The dialog fills its model in the background. The wait ends after five seconds, and a folder
    // that shows nothing gives an empty list.
    pumpUntil([view] { return view->model()->rowCount(view->rootIndex()) > 0; }, std::chrono::seconds(5));
    for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
        names << view->model()->index(row, 0, view->rootIndex()).data().toString();
    }
    // Sorted, so the result does not depend on the order of the view.
    names.sort();
    return names;
}

// Needs no session, since both functions only turn one string into another. Each reserved
// character becomes one underscore, so "A/B:C" gives "A_B_C.lvpreset", and an empty caption falls
// back to a fixed name.
TEST(PresetExportNames, ReservedCharactersAndTheSuffix) {
    struct Case {
        std::string caption, proposed;
    } const proposals[]{{"A/B:C", "A_B_C.lvpreset"}, {"", "Lumivant Preset.lvpreset"},
                        {R"(a<b>c"d\e|f?g*h)", "a_b_c_d_e_f_g_h.lvpreset"}, {"Warm 400", "Warm 400.lvpreset"}};
    for (const Case& c : proposals) EXPECT_EQ(commands::presetExportFileName(c.caption), c.proposed) << c.caption;
    // The suffix is recognised in any case and only at the end of the file name: "x.LVPRESET"
    // stays as it is, "x.json" gets the suffix added and not exchanged, and ".lvpreset" in the
    // folder's name does not count.
    struct Chosen {
        std::string chosen, written;
    } const chosen[]{{"/p/x.LVPRESET", "/p/x.LVPRESET"}, {"/p/x.json", "/p/x.json.lvpreset"},
                     {"/p/x", "/p/x.lvpreset"}, {"/p.lvpreset/x", "/p.lvpreset/x.lvpreset"}};
    for (const Chosen& c : chosen) EXPECT_EQ(commands::withPresetSuffix(c.chosen), c.written) << c.chosen;
}

TEST_F(PresetCommands, ExportProposesTheCaptionInTheRememberedFolderAndReportsAFailedWrite) {
    const fs::path out = makeTempDir("lumivant-preset-export");
    Settings::instance().last.presetExportDir = out.string();
    const std::string id = userPreset("A/B:C");
    ui().editor.selection.presetId = id;
    QString proposed;
    // The name typed ends in .json, so the file is written as mine.json.lvpreset, which is the one
    // read back below.
    chooseFile((out / "mine.json").string(), [&proposed](QFileDialog* dialog) {
        proposed = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
    });
    execute(t::ExportPreset); // no argument: the selected preset
    EXPECT_EQ(proposed, QStringLiteral("A_B_C.lvpreset"));
    PresetEntry written = preset_file::makeEmpty();
    EXPECT_TRUE(preset_file::read(written, (out / "mine.json.lvpreset").string()));
    // Only the proposed file name is altered; the caption inside the file keeps its slash and
    // colon.
    EXPECT_EQ(written.caption, "A/B:C");

    // The chosen folder removed meanwhile: the write fails and says so.
    const fs::path gone = makeTempDir("lumivant-preset-gone");
    Settings::instance().last.presetExportDir = gone.string();
    // The folder disappears between choosing the path and accepting it. The message recorder is
    // queued after the accept, so it meets the error box and not the file dialog.
    chooseFile((gone / "x.lvpreset").string(), {}, [gone] { fs::remove(gone); }, [this] { recordMessages(); });
    execute(t::ExportPreset, CommandArgs{.preset = brandedPreset()}); // a branded preset exports too
    pumpUntil([this] { return !messages.empty(); }, std::chrono::seconds(5));
    EXPECT_EQ(messages, std::vector<std::string>{
                            "Error: Unable to save the preset file.\nPlease check your storage permissions, then try again."});
    // A failed export must not create the folder again.
    EXPECT_FALSE(fs::exists(gone));
}

TEST_F(PresetCommands, ImportListsBothKindsRefusesWhatIsNoPresetAndRemembersTheFolder) {
    const fs::path in = makeTempDir("lumivant-preset-import");
    const std::string good = userPreset("Imported look");
    // The same content goes under both suffixes, so a difference in the result could come only
    // from the name.
    fs::copy_file(good, in / "a.lvpreset");
    fs::copy_file(good, in / "b.json");
    const std::string whole = readFile(good);
    // The first half of a valid preset, so the text breaks off in the middle.
    writeFile(in / "truncated.lvpreset", whole.substr(0, whole.size() / 2));
    // Well-formed JSON whose caption alone takes 10 MiB, so syntax is no reason to refuse it.
    writeFile(in / "huge.json", "{\"caption\": \"" + std::string(10 * 1024 * 1024, 'x') + "\"}");
    // The brackets balance; what is unusual is the nesting, 1000 levels deep.
    writeFile(in / "deep.json", std::string(1000, '[') + std::string(1000, ']'));

    const fs::path shown = makeTempDir("lumivant-preset-listing");
    // Only the first two names may be listed. The last one would show up if a semicolon between
    // the filter's patterns were taken as part of the first pattern.
    for (const char* name : {"a.lvpreset", "b.json", "c.txt", "d.lvpreset;"}) writeFile(shown / name, "{}");

    // Without an open image only the folder is remembered.
    Settings::instance().last.presetExportDir = shown.string();
    QStringList listed;
    chooseFile((in / "a.lvpreset").string(), [&listed](QFileDialog* dialog) { listed = listedNames(dialog); });
    // Counted after the user preset was saved, so the comparisons below see only what the imports
    // add.
    const std::size_t before = presets().allPresets().size();
    execute(t::ImportPreset);
    EXPECT_EQ(listed, (QStringList{QStringLiteral("a.lvpreset"), QStringLiteral("b.json")}))
        << "both patterns of the filter match";
    EXPECT_EQ(Settings::instance().last.presetExportDir, in.string());
    EXPECT_EQ(presets().allPresets().size(), before);

    openDocuments(1);
    for (const char* bad : {"truncated.lvpreset", "huge.json", "deep.json"}) {
        // Set to another folder in each round, so the check below proves that a refused import
        // still remembers where the file was.
        Settings::instance().last.presetExportDir = "/";
        messages.clear();
        chooseFile((in / bad).string(), {}, {}, [this] { recordMessages(); });
        execute(t::ImportPreset);
        pumpUntil([this] { return !messages.empty(); }, std::chrono::seconds(5));
        EXPECT_EQ(messages, std::vector<std::string>{"Preset could not be loaded."}) << bad;
        EXPECT_EQ(presets().allPresets().size(), before) << bad;
        EXPECT_EQ(Settings::instance().last.presetExportDir, in.string()) << bad;
    }

    // Drops the publications of opening the image and of the refused imports, leaving only those
    // of the import that succeeds.
    quietRequests();
    chooseFile((in / "b.json").string());
    execute(t::ImportPreset);
    ASSERT_EQ(presets().allPresets().size(), before + 1);
    const std::string imported = ui().editor.selection.presetId;
    // Stops the test here if the selection names no preset, since the next lines use the pointer.
    ASSERT_NE(presets().findPreset(imported), nullptr);
    EXPECT_EQ(presets().findPreset(imported)->kind, PresetsManager::importedKind);
    EXPECT_EQ(presets().findPreset(imported)->caption, "Imported look");
    EXPECT_EQ(ui().editor.selection.presetCategory, "imported_presets");
    // Either flag is accepted as the sign that the import also reached the current document.
    EXPECT_TRUE(current().editSettings.preset_applied || current().modified);
    EXPECT_TRUE(std::none_of(renderRequests.begin(), renderRequests.end(), [](bool b) { return b; }))
        << "importing asks for no new thumbnails";
}

TEST_F(PresetCommands, AddSavesTheCurrentEditAsAUserPresetAndKeepsTheSelectionOnFailure) {
    openDocuments(1);
    quietRequests();
    Settings::instance().last.presetCreatorNamer = "Ann";
    // The author proposed is the last one used.
    const auto answer = [this](const QString& name, const QString& author) {
        answerNextDialog([this, name, author](QWidget* dialog) {
            // The fields are told apart by their order in the dialog: the name first, the author
            // second.
            const QList<QLineEdit*> fields = dialog->findChildren<QLineEdit*>();
            EXPECT_EQ(fields.value(1)->text(), author);
            fields.value(0)->setText(name);
            fields.value(1)->setText(QStringLiteral("Bo"));
            QTest::keyClick(dialog, Qt::Key_Return);
            // Only the "Lost" round ends in an error box. The recorder is queued after Return, so
            // that it does not answer the name dialog itself.
            if (name == QStringLiteral("Lost")) recordMessages();
        });
    };
    answer(QStringLiteral("Mine"), QStringLiteral("Ann"));
    execute(t::AddNewPreset);
    const PresetEntry* added = presets().findPreset(ui().editor.selection.presetId);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->caption, "Mine");
    EXPECT_EQ(added->creator, "Bo");
    EXPECT_EQ(added->kind, PresetsManager::userKind);
    EXPECT_EQ(ui().editor.selection.presetCategory, "my_presets");
    // The author typed in the dialog replaces "Ann", which is why the second round expects "Bo" to
    // be proposed.
    EXPECT_EQ(Settings::instance().last.presetCreatorNamer, "Bo");

    // The user folder replaced by a file: nothing can be saved there.
    const fs::path folder = presets().userDir();
    const fs::path aside = folder.string() + ".aside";
    // Moved aside and not deleted, because the presets saved so far are in it and the other tests
    // share the folder.
    fs::rename(folder, aside);
    writeFile(folder, "not a folder");
    const std::string selected = ui().editor.selection.presetId;
    answer(QStringLiteral("Lost"), QStringLiteral("Bo"));
    execute(t::AddNewPreset);
    pumpUntil([this] { return !messages.empty(); }, std::chrono::seconds(5));
    // The file has to go before the folder can take its name back. Both steps come before the
    // checks, so a failed check does not leave the folder displaced.
    fs::remove(folder);
    fs::rename(aside, folder);
    EXPECT_EQ(messages, std::vector<std::string>{
                            "Error: Unable to save the preset file.\nPlease check your storage permissions, then try again."});
    EXPECT_EQ(ui().editor.selection.presetId, selected);
    // Covers both rounds: neither the preset that was saved nor the failed one asks for
    // thumbnails.
    EXPECT_TRUE(std::none_of(renderRequests.begin(), renderRequests.end(), [](bool b) { return b; }));
}

TEST_F(PresetCommands, RenameAndRewriteRenderThumbnailsAgainAndDeleteReportsItsResults) {
    openDocuments(1);
    const std::string id = userPreset("Before");
    // Comes after the preset is saved, so that only the rename and the rewrite are counted.
    quietRequests();
    answerNextDialog([](QWidget* dialog) {
        dialog->findChildren<QLineEdit*>().value(0)->setText(QStringLiteral("After"));
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    execute(t::RenamePreset, CommandArgs{.preset = id});
    PresetEntry reread = preset_file::makeEmpty();
    ASSERT_TRUE(preset_file::read(reread, id));
    EXPECT_EQ(reread.caption, "After");
    // An exact comparison: the rename publishes the state once, with the request set.
    EXPECT_EQ(renderRequests, std::vector<bool>{true});

    answerNextDialog([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Return); });
    execute(t::RewritePreset, CommandArgs{.preset = id});
    EXPECT_EQ(renderRequests, (std::vector<bool>{true, true}));

    // Result 1: the file went missing; result 2: a folder stands in its place.
    struct Case {
        // Runs between saving the preset and deleting it, so the manager still lists a file that
        // is no longer there as it was.
        std::function<void(const std::string&)> spoil;
        std::string message;
    } const cases[]{
        {[](const std::string& path) { fs::remove(path); }, "Could not delete preset - file not found."},
        {[](const std::string& path) {
             fs::remove(path);
             // The inner folder makes the one at the preset's path non-empty, and a plain remove
             // fails on a non-empty folder. The path exists, so the result is a deletion error and
             // not a missing file.
             fs::create_directories(fs::path(path) / "inside");
         },
         "Could not delete preset - error while deleting the preset file."},
    };
    for (const Case& c : cases) {
        const std::string doomed = userPreset("Doomed");
        c.spoil(doomed);
        messages.clear();
        answerNextDialog([this](QWidget* dialog) {
            for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
                if (button->text() == QStringLiteral("Yes")) button->click();
            }
            // Queued once the question has been answered with Yes, so that it takes the message
            // about the result.
            recordMessages();
        });
        execute(t::DeletePreset, CommandArgs{.preset = doomed});
        pumpUntil([this] { return !messages.empty(); }, std::chrono::seconds(5));
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
        // Clears the folder left by the second case; for the first, where nothing is left,
        // removing a missing path is no error.
        fs::remove_all(doomed);
    }
}

TEST_F(PresetCommands, ABrandedPresetIsNeitherRenamedRewrittenNorDeletedByAnExecute) {
    openDocuments(1);
    const std::string branded = brandedPreset();
    const std::string original = readFile(branded);
    for (const char* key : {t::RenamePreset, t::RewritePreset, t::DeletePreset}) {
        messages.clear();
        // Queued directly, since the refusal has to be the first dialog. A question or a name
        // dialog would be recorded in its place and fail the comparison.
        recordMessages();
        // The preset menu disables these entries for a branded preset; running the commands
        // directly shows that the refusal does not depend on the menu.
        execute(key, CommandArgs{.preset = branded});
        pumpUntil([this] { return !messages.empty(); }, std::chrono::seconds(5));
        EXPECT_EQ(messages, std::vector<std::string>{"Error: Invalid preset selected."}) << key;
        // Compared after each command, so a change is reported with the command that caused it.
        EXPECT_EQ(readFile(branded), original) << key;
        EXPECT_NE(presets().findPreset(branded), nullptr) << key;
    }
}

} // namespace
