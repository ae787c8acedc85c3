// The project handlers over a catalog, UI state store and browser model of the test's own, their
// dialogs answered as a user would (typing, pressing a button), in folder and project mode.
#include "commands/handlers/ProjectCommands.h"

#include "BrowserHandlersTestSupport.h"
#include "support/DialogWatcher.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>

#include <opencv2/core.hpp>

using namespace lumivant;
using namespace lumivant::commands;
using test::editWithExposure;
using test::exposureOf;
namespace fs = std::filesystem;

namespace {

using Answer = std::function<void(QDialog&)>;

// Takes the first button, at whatever depth in the dialog, whose text equals the caption exactly,
// so "Ok" does not match "OK". With no match it records a failure and still ends the dialog with
// result 0, so that the handler gets a rejection and the test runs on.
void press(QDialog& dialog, const QString& caption) {
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
        if (button->text() == caption) {
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << caption.toStdString();
    dialog.done(0);
}

// The dialog must hold a QLineEdit, since the one found is used unchecked. The text replaces
// whatever the field was filled with, and an empty text still presses Ok, which is how the tests
// submit an empty name. The text is captured by value because the answer runs later, when the
// handler opens its dialog.
Answer typeAndAccept(const QString& text) {
    return [text](QDialog& dialog) {
        dialog.findChild<QLineEdit*>()->setText(text);
        press(dialog, QStringLiteral("Ok"));
    };
}

// Leaves the dialog's field as it is, so pressing("Ok") accepts the name the handler filled in;
// the cloning test relies on that.
Answer pressing(const QString& caption) {
    return [caption](QDialog& dialog) { press(dialog, caption); };
}

// Answers the dialogs in turn; a dialog beyond the given answers is closed unanswered.
class Answers {
public:
    // The callback captures this, so the object must stay where it was built while dialogs can
    // still appear.
    explicit Answers(std::vector<Answer> answers)
        : answers_(std::move(answers)), watcher_([this](QDialog& dialog) {
              if (next_ < answers_.size()) {
                  // The index moves on before the answer runs, so a dialog opened from within an
                  // answer gets the next answer and not the same one again.
                  answers_[next_++](dialog);
              } else {
                  dialog.done(0);
              }
          }) {}
    // Holds the dialogs closed unanswered as well, which lets a test with no answers at all still
    // check the title and text of an error box.
    const std::vector<test::DialogWatcher::Seen>& seen() const { return watcher_.seen(); }

private:
    std::vector<Answer> answers_;
    std::size_t next_ = 0;
    // Declared last, so that it is built after the answers and the index its callback uses, and
    // destroyed before them.
    test::DialogWatcher watcher_;
};

class ProjectCommandsTest : public test::BrowserHandlersTest {
protected:
    // Starts each test in folder mode. The panels are set before the model is made, and a test
    // that changes them later calls makeModel again to get a model in the new mode.
    ProjectCommandsTest() {
        world.ui().workspace = workspaces::browser;
        world.ui().browser.panels.function = world.ui().browser.panels.functionSaved = panels::functionFolders;
        world.makeModel();
        publications = world.store.uiStateSubject().subscribe([this](const UIState&) { ++published; });
    }

    // Fills the project straight through the catalog instead of the handlers under test, so no
    // dialog opens and no prepared answer is used up. The images keep the order given, and an
    // empty list makes an empty project.
    std::string project(const std::string& name, const std::vector<fs::path>& images) {
        const std::string id = world.catalog.createProject(name);
        std::vector<std::string> entryIds;
        for (const fs::path& path : images) {
            entryIds.push_back(entryOf(path));
        }
        world.catalog.addEntriesToProject(id, entryIds, false);
        return id;
    }

    // Walks the same listing as entriesOf, so index i in both results means the same project
    // entry.
    std::vector<std::string> pathsOf(const std::string& id) {
        std::vector<std::string> paths;
        for (const CatalogItem& item : world.catalog.listProjectEntries(id)) {
            paths.push_back(item.path);
        }
        return paths;
    }

    // These ids belong to the entries inside the project, not to the images' own catalog entries
    // that entryOf gives. Read them again after a change to the project, since adding, removing
    // and relinking change the list.
    std::vector<std::string> entriesOf(const std::string& id) {
        std::vector<std::string> entries;
        for (const CatalogItem& item : world.catalog.listProjectEntries(id)) {
            entries.push_back(item.projectEntryId);
        }
        return entries;
    }

    // The way the tests get hold of a project that a handler made, by the exact name typed or
    // accepted in its dialog. It gives the first match, or nothing.
    std::optional<std::string> projectNamed(const std::string& name) {
        for (const ProjectSummary& summary : world.catalog.listProjects()) {
            if (summary.name == name) {
                return summary.id;
            }
        }
        return std::nullopt;
    }

    // Counts the UI state notifications since the fixture was built. Tests compare it to see that
    // a handler announced its change, and announced it once.
    int published = 0;
    rx::Disposable publications;
};

// The six answers go, in order, to two creates, two renames and two deletes. The calls with an id
// that names no project must open no dialog: one more would shift the later answers and break the
// count at the end.
TEST_F(ProjectCommandsTest, CreateRenameAndDeleteAskFirst) {
    Answers answers({pressing("Cancel"), typeAndAccept("Alpha"), pressing("Cancel"), typeAndAccept(""),
                     pressing("No"), pressing("Yes")});
    addProject(services());
    EXPECT_TRUE(world.catalog.listProjects().empty()) << "a cancelled dialog changes nothing";
    addProject(services());
    const std::optional<std::string> alpha = projectNamed("Alpha");
    ASSERT_TRUE(alpha);
    EXPECT_EQ(world.ui().browser.projects.selectedId, "") << "the new project is not selected";

    renameProject(services(), *alpha);
    EXPECT_EQ(world.catalog.getProject(*alpha)->name, "Alpha");
    renameProject(services(), *alpha);
    EXPECT_EQ(world.catalog.getProject(*alpha)->name, "") << "the plain dialog takes an empty name";
    renameProject(services(), "no such project");

    // Set by hand because creating did not select the project, and deleteSelectedProject takes its
    // target from here. The answer is "No", so the project must survive.
    world.ui().browser.projects.selectedId = *alpha;
    deleteSelectedProject(services());
    EXPECT_TRUE(world.catalog.getProject(*alpha));
    deleteProject(services(), *alpha);
    EXPECT_FALSE(world.catalog.getProject(*alpha));
    EXPECT_EQ(world.ui().browser.projects.selectedId, *alpha) << "the deleted project stays selected";
    // The project is already gone, so this must neither ask nor publish.
    deleteProject(services(), *alpha);

    using Seen = test::DialogWatcher::Seen;
    // By the time of the two deletions the project's name is empty, so only line breaks stand
    // where the confirmation would show it.
    const std::vector<std::tuple<std::string, std::vector<std::string>, std::string>> expected{
        {"Create project", {"Enter a name for new project:"}, "New project name"},
        {"Create project", {"Enter a name for new project:"}, "New project name"},
        {"Rename project", {"Enter a new name for the project:"}, "Alpha"},
        {"Rename project", {"Enter a new name for the project:"}, "Alpha"},
        {"Confirmation", {"You are about to delete:\n\n\n\nDelete the project?"}, ""},
        {"Confirmation", {"You are about to delete:\n\n\n\nDelete the project?"}, ""},
    };
    // Asserted before the loop, which indexes both lists by the same i.
    ASSERT_EQ(answers.seen().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Seen& seen = answers.seen()[i];
        EXPECT_EQ(seen.title, std::get<0>(expected[i])) << i;
        EXPECT_EQ(seen.labels, std::get<1>(expected[i])) << i;
        EXPECT_EQ(seen.field, std::get<2>(expected[i])) << i;
    }
    // The cancelled, declined and unknown-id calls add nothing to the count.
    EXPECT_EQ(published, 3) << "create, rename, delete";
}

// The project lists c, a, b, so entries[0] is c with 0.5, entries[1] is a with no project edit,
// and entries[2] is b with -1.0.
TEST_F(ProjectCommandsTest, CloningCopiesImagesOrderAndEditsButNoPreviews) {
    const fs::path a = image("a.png"), b = image("b.png"), c = image("c.png");
    const std::string trip = project("Trip", {c, a, b});
    const std::vector<std::string> entries = entriesOf(trip);
    world.catalog.saveProjectEntryEdit(entries[0], editWithExposure(0.5f));
    world.catalog.saveProjectEntryEdit(entries[2], editWithExposure(-1.0f));
    // Saved on the image's own entry after the project was filled. Had the clone fallen back to
    // the image's edit, the middle exposure below would be 3.0 and not -100.0.
    world.catalog.saveEntryEdit(entryOf(a), editWithExposure(3.0f));
    // The source must really have a preview, or its absence in the clone would prove nothing.
    ASSERT_TRUE(world.catalog.setProjectEntryPreview(entries[0], cv::Mat(8, 8, CV_8UC3, cv::Scalar(1, 2, 3)), 1));

    Answers answers({pressing("Cancel"), pressing("Ok")});
    duplicateProject(services(), trip);
    // One project, the original: the cancelled dialog made no clone.
    EXPECT_EQ(world.catalog.listProjects().size(), 1u);
    duplicateProject(services(), trip);
    ASSERT_EQ(answers.seen().size(), 2u);
    EXPECT_EQ(answers.seen()[1].title, "Clone project");
    EXPECT_EQ(answers.seen()[1].labels, (std::vector<std::string>{"Enter a name for new project:"}));
    EXPECT_EQ(answers.seen()[1].field, "Trip - cloned");
    const std::optional<std::string> clone = projectNamed("Trip - cloned");
    ASSERT_TRUE(clone);
    EXPECT_EQ(pathsOf(*clone), pathsOf(trip));
    const std::vector<std::string> cloned = entriesOf(*clone);
    ASSERT_EQ(cloned.size(), 3u);
    std::vector<float> exposures;
    for (const std::string& entry : cloned) {
        exposures.push_back(exposureOf(world.catalog.loadProjectEntryEdit(entry)));
    }
    EXPECT_EQ(exposures, (std::vector<float>{0.5f, -100.0f, -1.0f})) << "the project edits, not the images' own";
    EXPECT_FALSE(world.catalog.loadProjectEntryPreview(cloned[0], 1));
    EXPECT_NE(world.ui().browser.projects.selectedId, *clone);
}

TEST_F(ProjectCommandsTest, EditingAProjectOpensItsImagesOrSaysItIsEmpty) {
    const fs::path a = image("a.png"), b = image("b.png");
    const std::string empty = project("Empty", {}), full = project("Full", {b, a});
    // No answers are prepared, so the error box is recorded and then closed by the watcher.
    Answers answers({});
    editProject(services(), empty);
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(answers.seen()[0].title, "Error");
    EXPECT_EQ(answers.seen()[0].labels, (std::vector<std::string>{"Project is empty"}));
    EXPECT_EQ(world.ui().workspace, workspaces::browser);
    EXPECT_TRUE(opened.empty());

    editProject(services(), full);
    // The images open in project order, b before a, together with the project's id and the
    // matching entry ids.
    EXPECT_EQ(opened, (std::vector<Opened>{{{b.string(), a.string()}, full, entriesOf(full)}}));
    EXPECT_EQ(world.ui().workspace, workspaces::editor);
}

TEST_F(ProjectCommandsTest, AddingImagesShowsOnlyAProjectThatWasEmpty) {
    const fs::path a = image("a.png"), b = image("b.png"), c = image("c.png");
    world.catalog.saveEntryEdit(entryOf(a), editWithExposure(2.0f));
    const std::string full = project("Full", {b}), empty = project("Empty", {});
    // The selection holds file paths here because the model is in folder mode. Adding c must first
    // make a catalog entry for it.
    world.model->setSelection({a.string(), c.string()}); // c has no entry yet

    addSelectedFilesToProject(services(), full);
    // New images go behind those already there, so a sits at index 1, which the next check reads.
    EXPECT_EQ(pathsOf(full), (std::vector<std::string>{b.string(), a.string(), c.string()}));
    EXPECT_EQ(exposureOf(world.catalog.loadProjectEntryEdit(entriesOf(full)[1])), 2.0f) << "the image's own edit";
    // The project already held b, so neither the panel nor the selected project may change; the
    // empty project below changes both.
    EXPECT_EQ(world.ui().browser.panels.function, panels::functionFolders);
    EXPECT_EQ(world.ui().browser.projects.selectedId, "");

    addFileToProject(services(), empty, a.string());
    EXPECT_EQ(pathsOf(empty), (std::vector<std::string>{a.string()}));
    EXPECT_EQ(exposureOf(world.catalog.loadProjectEntryEdit(entriesOf(empty)[0])), 2.0f);
    EXPECT_EQ(world.ui().browser.projects.selectedId, empty);
    EXPECT_EQ(world.ui().browser.panels.function, panels::functionProjects);
    EXPECT_EQ(world.ui().browser.panels.functionSaved, panels::functionProjects);

    // From inside a project, the new entries take the source entries' edits.
    world.makeModel();
    // The previous add switched the panel to projects, so the rebuilt model is in project mode and
    // its selection holds project entry ids in place of paths.
    ASSERT_TRUE(world.model->isProjectMode());
    // Differs from the image's own 2.0, so the exposure read back tells which of the two edits was
    // copied.
    world.catalog.saveProjectEntryEdit(entriesOf(empty)[0], editWithExposure(-0.5f));
    world.model->setSelection({entriesOf(empty)[0], "unknown entry"});
    addSelectedFilesToProject(services(), full);
    // Three entries become four: the known id is added, though its image is in the project
    // already, and the unknown id is skipped.
    ASSERT_EQ(entriesOf(full).size(), 4u);
    EXPECT_EQ(pathsOf(full).back(), a.string());
    EXPECT_EQ(exposureOf(world.catalog.loadProjectEntryEdit(entriesOf(full)[3])), -0.5f);
    for (const CatalogItem& item : world.catalog.listProjectEntries(full)) {
        EXPECT_NE(item.path.find('/'), std::string::npos) << "no entry was made for an id";
    }
}

// The answers alternate between the two handlers: the selection gets the empty name and then
// "R&D", the single file gets the cancel and then "Single". The ampersand, which Qt can read as a
// shortcut mark in captions, must reach the stored name unchanged.
TEST_F(ProjectCommandsTest, NewProjectsNeedANameAndAreShown) {
    const fs::path a = image("a.png"), b = image("b.png");
    world.catalog.saveEntryEdit(entryOf(b), editWithExposure(1.0f));
    world.model->setSelection({a.string(), b.string()});
    Answers answers({typeAndAccept(""), pressing("Cancel"), typeAndAccept("R&D"), typeAndAccept("Single")});

    addSelectedFilesToNewProject(services());
    addFileToNewProject(services(), a.string());
    EXPECT_TRUE(world.catalog.listProjects().empty()) << "an empty name and a cancel make nothing";
    addSelectedFilesToNewProject(services());
    const std::optional<std::string> rd = projectNamed("R&D");
    ASSERT_TRUE(rd);
    EXPECT_EQ(pathsOf(*rd), (std::vector<std::string>{a.string(), b.string()}));
    EXPECT_EQ(exposureOf(world.catalog.loadProjectEntryEdit(entriesOf(*rd)[1])), 1.0f);
    EXPECT_EQ(world.ui().browser.projects.selectedId, *rd);

    // Put back to folders, so that the check after the next call shows that this call switched the
    // panel itself.
    world.ui().browser.panels.function = panels::functionFolders;
    addFileToNewProject(services(), b.string());
    const std::optional<std::string> single = projectNamed("Single");
    ASSERT_TRUE(single);
    EXPECT_EQ(pathsOf(*single), (std::vector<std::string>{b.string()}));
    EXPECT_EQ(world.ui().browser.projects.selectedId, *single);
    EXPECT_EQ(world.ui().browser.panels.function, panels::functionProjects);

    // Four calls, four dialogs: refusing the empty name opens no message box of its own.
    ASSERT_EQ(answers.seen().size(), 4u);
    for (const test::DialogWatcher::Seen& seen : answers.seen()) {
        // The comparison is case-sensitive, and these captions differ in case from the "Create
        // project" dialog of addProject.
        EXPECT_EQ(seen.title, "Create Project");
        EXPECT_EQ(seen.labels, (std::vector<std::string>{"Enter a Name for new Project:"}));
        EXPECT_EQ(seen.field, "New Project Name");
    }
}

TEST_F(ProjectCommandsTest, RemovingFromTheProjectShown) {
    const fs::path a = image("a.png"), b = image("b.png"), c = image("c.png");
    const std::string shown = project("Shown", {a, b, c});
    const std::vector<std::string> entries = entriesOf(shown);
    Answers answers({});

    // An id that names no project. Both handlers must report that no project is selected, each in
    // its own words.
    world.ui().browser.projects.selectedId = "gone";
    removeSelectedFilesFromProject(services());
    removeFileFromProject(services(), entries[0]);
    world.ui().browser.projects.selectedId = shown;
    world.ui().browser.panels.function = world.ui().browser.panels.functionSaved = panels::functionProjects;
    // The new model has nothing selected, so the next call reports "No files selected". The one
    // after it, with an empty entry id, must stay silent, which makes three messages for four
    // calls.
    world.makeModel();
    removeSelectedFilesFromProject(services());
    removeFileFromProject(services(), "");
    const std::vector<std::string> messages{"No project selected",
                                            "Cannot remove file: no project is currently selected",
                                            "No files selected"};
    ASSERT_EQ(answers.seen().size(), messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(answers.seen()[i].title, "Error");
        EXPECT_EQ(answers.seen()[i].labels, (std::vector<std::string>{messages[i]}));
    }
    EXPECT_EQ(entriesOf(shown), entries);

    // Taking the first and last entry leaves the middle one, so the check shows that removal goes
    // by id and not by a range.
    world.model->setSelection({entries[0], entries[2]});
    removeSelectedFilesFromProject(services());
    EXPECT_EQ(entriesOf(shown), (std::vector<std::string>{entries[1]}));
    removeFileFromProject(services(), entries[1]);
    EXPECT_TRUE(entriesOf(shown).empty());
}

TEST_F(ProjectCommandsTest, RelinkKeepsTheEditUnderANewEntryAndLosesNothingWhenTheAddFails) {
    const fs::path a = image("a.png"), b = image("b.png"), other = test::makeFile(dir / "moved" / "a2.jpg");
    const std::string shown = project("Shown", {a, b});
    world.catalog.saveProjectEntryEdit(entriesOf(shown)[0], editWithExposure(0.75f));
    world.ui().browser.projects.selectedId = shown;
    world.ui().browser.panels.function = world.ui().browser.panels.functionSaved = panels::functionProjects;
    world.makeModel();
    ASSERT_TRUE(world.model->isProjectMode());

    struct Dialog {
        QString title, folder;
        QStringList filters;
    };
    std::vector<Dialog> dialogs;
    // Makes an answer that records how the file dialog was set up before closing it. An empty path
    // stands for a cancel. The path is copied, while the list is held by reference and so must
    // outlive the answers.
    const auto choose = [&dialogs](const fs::path& file) -> Answer {
        return [&dialogs, file](QDialog& dialog) {
            auto* files = qobject_cast<QFileDialog*>(&dialog);
            ASSERT_NE(files, nullptr);
            dialogs.push_back({files->windowTitle(), files->directory().absolutePath(), files->nameFilters()});
            if (file.empty()) {
                files->reject();
                return;
            }
            files->selectFile(QString::fromStdString(file.string()));
            dialog.accept(); // QFileDialog::accept, through the public base
        };
    };
    // One answer for each relink that gets as far as a dialog: cancelled, the same file, a new
    // file whose add fails, and the new file again with the add allowed.
    Answers answers({choose({}), choose(a), choose(other), choose(other)});
    // Kept from before the relinks, because a successful one replaces the entry and its id.
    const std::string old = entriesOf(shown)[0];

    relinkFile(services(), old); // cancelled
    relinkFile(services(), old); // the same file
    EXPECT_EQ(entriesOf(shown)[0], old);

    // A failing add: the old entry and its edit stay.
    {
        // A second connection to the catalog's database file, closed by the end of this block
        // before the handler runs. The trigger is stored in the database itself, so it also aborts
        // the inserts made through the catalog's own connection.
        SQLite::Database database((world.folder / "catalog.db").string(), SQLite::OPEN_READWRITE);
        database.exec("CREATE TRIGGER refuse BEFORE INSERT ON project_entries BEGIN SELECT RAISE(ABORT, 'no'); END");
    }
    relinkFile(services(), old);
    // Guards the order of work in relinking: the old entry may not be lost before its replacement
    // is stored.
    EXPECT_EQ(pathsOf(shown), (std::vector<std::string>{a.string(), b.string()}));
    EXPECT_EQ(exposureOf(world.catalog.loadProjectEntryEdit(old)), 0.75f);
    {
        // The trigger outlives the connection that made it, so it has to be dropped before the
        // relink that should succeed.
        SQLite::Database database((world.folder / "catalog.db").string(), SQLite::OPEN_READWRITE);
        database.exec("DROP TRIGGER refuse");
    }

    const int before = published;
    relinkFile(services(), old);
    // The list goes from a, b to b, other: the replacement is a new entry at the end and does not
    // take the old one's place.
    EXPECT_EQ(pathsOf(shown), (std::vector<std::string>{b.string(), other.string()})) << "listed after the others";
    const std::string relinked = entriesOf(shown)[1];
    EXPECT_NE(relinked, old);
    EXPECT_FALSE(world.catalog.getProjectEntry(old));
    EXPECT_EQ(exposureOf(world.catalog.loadProjectEntryEdit(relinked)), 0.75f);
    // Adding the new entry and removing the old one must reach subscribers as a single
    // notification.
    EXPECT_EQ(published, before + 1);

    ASSERT_EQ(dialogs.size(), 4u);
    // value(0) gives an empty string when there are no filters, so the checks below fail with a
    // message instead of reading past the list.
    const QString filter = dialogs[0].filters.value(0);
    EXPECT_TRUE(filter.startsWith("Images (*.jpg *.jpeg *.jpe *.tif *.tiff *.png *.raf *.nef ")) << filter.toStdString();
    EXPECT_TRUE(filter.endsWith(" *.x3f *.ari)")) << filter.toStdString();
    EXPECT_EQ(dialogs[0].title, "Select Image");
    EXPECT_EQ(dialogs[0].folder.toStdString(), dir.string());

    // Outside project mode, or for an unknown entry, no dialog opens.
    relinkFile(services(), "unknown entry");
    // The entry exists this time, so folder mode alone must keep the handler from asking.
    world.ui().browser.panels.function = world.ui().browser.panels.functionSaved = panels::functionFolders;
    world.makeModel();
    relinkFile(services(), relinked);
    EXPECT_EQ(dialogs.size(), 4u);
}

} // namespace
