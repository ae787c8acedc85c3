// The five batch exports: which images each collects, with or without their edits, from the
// editor's documents, the browser's folder or project, or a catalog project (a catalog and a
// browser model of the test's own); then each handler run through both dialogs, answered as a user
// would, writing TIFF files when TIFF is chosen.
#include "commands/handlers/BatchExportCommands.h"

#include "app/Settings.h"
#include "app/UIStateNames.h"
#include "catalog/BrowserModel.h"
#include "catalog/CatalogRepository.h"
#include "ui/BatchProgressDialog.h"
#include "ui/BatchSettingsDialog.h"
#include "ui/widgets/ComboBox.h"

#include "../catalog/BrowserTestSupport.h"
#include "../session/BatchTestSupport.h"
#include "CommandsTestSupport.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace lumivant;
using namespace lumivant::commands;
namespace fs = std::filesystem;

namespace {

// (path's file name, with edits) of each job, in order.
std::vector<std::pair<std::string, bool>> jobsOf(const BatchRequest& request) {
    std::vector<std::pair<std::string, bool>> jobs;
    for (const BatchJob& job : request.jobs) {
        jobs.emplace_back(fs::path(job.path).filename().string(), job.withEdits);
    }
    return jobs;
}

// An edit recognisable by its exposure.
EditSettings editOfExposure(float exposure) {
    EditSettings edit;
    edit.lum_raw.tone.exposure.value = exposure;
    return edit;
}

using Jobs = std::vector<std::pair<std::string, bool>>;

class BatchExportCollectionTest : public ::testing::Test {
protected:
    fs::path dir = test::makeTempDir("lumivant-batch-commands");
    test::BrowserWorld world;
};

TEST_F(BatchExportCollectionTest, EditorDocumentsAreWithEditsWhenStoredOrModified) {
    const std::string projectId = world.catalog.createProject("Trip");
    EditorDocuments editor;
    editor.projectId = projectId;
    editor.documents = {{"/p/a.jpg", editOfExposure(1), false, false},
                        {"/p/b.jpg", editOfExposure(2), false, true},
                        {"/p/c.jpg", editOfExposure(3), false, false},
                        {"/p/d.jpg", editOfExposure(4), true, false}};
    editor.currentIndex = 1;

    const BatchRequest all = allEditorContextsRequest(editor, world.catalog);
    EXPECT_EQ(jobsOf(all), (Jobs{{"a.jpg", false}, {"b.jpg", true}, {"c.jpg", false}, {"d.jpg", true}}));
    EXPECT_EQ(all.jobs[1].editSettings.lum_raw.tone.exposure.value, 2.0f);
    EXPECT_EQ(all.jobs[0].editSettings.lum_raw.tone.exposure.value, 0.0f) << "a job without edits keeps the defaults";
    EXPECT_EQ(all.projectName, "Trip");

    const BatchRequest current = currentEditorContextRequest(editor, world.catalog);
    EXPECT_EQ(jobsOf(current), (Jobs{{"b.jpg", true}}));
    editor.projectId = "gone";
    EXPECT_EQ(currentEditorContextRequest(editor, world.catalog).projectName, "");
}

TEST_F(BatchExportCollectionTest, FolderItemsTakeTheirStoredEditAndAContextItemGoesAlone) {
    const fs::path never = test::writePattern(dir / "never.png", 1);
    const fs::path edited = test::writePattern(dir / "edited.png", 2);
    world.catalog.saveEntryEdit(world.catalog.getOrCreateEntryId(edited.string()), editOfExposure(7));
    world.catalog.getOrCreateEntryId(never.string()); // an entry without an edit
    world.ui().browser.directory.current = dir.string();
    BrowserModel& model = world.makeModel();
    model.setSelection({never.string(), edited.string()});

    const BatchRequest selection = browserSelectionRequest({}, model, world.ui(), world.catalog);
    EXPECT_EQ(jobsOf(selection), (Jobs{{"never.png", false}, {"edited.png", true}}));
    EXPECT_EQ(selection.jobs[1].editSettings.lum_raw.tone.exposure.value, 7.0f);
    EXPECT_EQ(selection.projectName, "");

    const BatchRequest context =
        browserSelectionRequest(CommandArgs{.item = edited.string()}, model, world.ui(), world.catalog);
    EXPECT_EQ(jobsOf(context), (Jobs{{"edited.png", true}}));

    // The folder tree's export: a given folder listed as the browser lists one, else what it shows.
    test::writePattern(dir / "other" / "x.jpg", 3);
    test::writePattern(dir / "other" / "a.png", 4);
    std::ofstream(dir / "other" / "notes.txt") << "not an image";
    EXPECT_EQ(jobsOf(treeDirectoryRequest((dir / "other").string(), model, world.ui(), world.catalog)),
              (Jobs{{"a.png", false}, {"x.jpg", false}}));
    EXPECT_EQ(jobsOf(treeDirectoryRequest(std::nullopt, model, world.ui(), world.catalog)),
              (Jobs{{"edited.png", true}, {"never.png", false}}));
}

TEST_F(BatchExportCollectionTest, ProjectItemsAreProjectEntriesWithTheirOwnEdits) {
    const fs::path a = test::writePattern(dir / "a.png", 1), b = test::writePattern(dir / "b.png", 2),
                   c = test::writePattern(dir / "c.png", 3);
    const std::string projectId = world.catalog.createProject("Iceland");
    const std::vector<std::string> entries = world.catalog.addEntriesToProject(
        projectId,
        {world.catalog.getOrCreateEntryId(a.string()), world.catalog.getOrCreateEntryId(b.string()),
         world.catalog.getOrCreateEntryId(c.string())},
        false);
    ASSERT_EQ(entries.size(), 3u);
    world.catalog.saveProjectEntryEdit(entries[1], editOfExposure(5));
    // The plain entry's edit is not the project's.
    world.catalog.saveEntryEdit(world.catalog.getOrCreateEntryId(a.string()), editOfExposure(9));

    // With the left panel hidden while the project is shown, the items are still project entries.
    world.ui().browser.panels.function = "";
    world.ui().browser.panels.functionSaved = panels::functionProjects;
    world.ui().browser.projects.selectedId = projectId;
    BrowserModel& model = world.makeModel();
    ASSERT_TRUE(model.isProjectMode());
    model.setSelection({entries[0], entries[1], entries[2]});
    ASSERT_TRUE(world.catalog.removeProjectEntries(projectId, {entries[2]})); // removed in the meantime

    const BatchRequest selection = browserSelectionRequest({}, model, world.ui(), world.catalog);
    EXPECT_EQ(jobsOf(selection), (Jobs{{"a.png", false}, {"b.png", true}}));
    EXPECT_EQ(selection.jobs[1].editSettings.lum_raw.tone.exposure.value, 5.0f);
    EXPECT_EQ(selection.projectName, "Iceland");

    // A context item brings its project entry.
    const BatchRequest context =
        browserSelectionRequest(CommandArgs{.item = b.string(), .entry = entries[1]}, model, world.ui(), world.catalog);
    EXPECT_EQ(jobsOf(context), (Jobs{{"b.png", true}}));

    const std::optional<BatchRequest> project = projectContextualRequest(projectId, world.catalog);
    ASSERT_TRUE(project.has_value());
    EXPECT_EQ(jobsOf(*project), (Jobs{{"a.png", false}, {"b.png", true}}));
    EXPECT_EQ(project->projectName, "Iceland");
    EXPECT_FALSE(projectContextualRequest("no such project", world.catalog).has_value());
}

// The application's own services in the test's private data home, with the dialogs answered:
// TIFF and Start in the settings dialog, Close at the end of the progress dialog.
class BatchExportHandlersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The program's one application: one of the suite's own, destroyed after it, would leave
        // the suites that follow with none.
        test::commandsApplication();
        Settings::instance().batch = BatchSettings{"jpeg", (dir / "out").string()};
        fs::create_directories(dir / "out");
        answer.setInterval(20);
        QObject::connect(&answer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* settings = dynamic_cast<BatchSettingsDialog*>(modal)) {
                settings->findChild<ComboBox*>()->setCurrentIndex(1);
                settings->startProcessing();
                ++settingsShown;
            } else if (auto* progress = dynamic_cast<BatchProgressDialog*>(modal)) {
                if (progress->stopButton()->text() == QStringLiteral("Close")) progress->stopButton()->click();
            }
        });
        answer.start();
    }

    std::set<std::string> written() {
        std::set<std::string> files = test::filesIn(dir / "out");
        fs::remove_all(dir / "out");
        fs::create_directories(dir / "out");
        return files;
    }

    fs::path dir = test::makeTempDir("lumivant-batch-handlers");
    QTimer answer;
    int settingsShown = 0;
};


TEST_F(BatchExportHandlersTest, TiffChosenInTheDialogMakesEveryHandlerWriteTiff) {
    CatalogRepository& catalog = CatalogRepository::instance();
    const fs::path a = test::writePattern(dir / "in" / "a.png", 1), b = test::writePattern(dir / "in" / "b.jpg", 2);
    BrowserModel& model = BrowserModel::instance(); // a first start: it chooses its own folder
    UIState& ui = Settings::instance().ui;
    ui.browser.panels.function = panels::functionFolders;
    ui.browser.directory.current = (dir / "in").string();
    model.reload();
    model.setSelection({b.string()});

    batchExport_BrowserSelection({});
    EXPECT_EQ(written(), std::set<std::string>{"b.tiff"});
    batchExport_BrowserSelection(CommandArgs{.item = a.string()});
    EXPECT_EQ(written(), std::set<std::string>{"a.tiff"});
    batchExport_TreeDirectory();
    EXPECT_EQ(written(), (std::set<std::string>{"a.tiff", "b.tiff"}));
    batchExport_TreeDirectory((dir / "in").string());
    EXPECT_EQ(written(), (std::set<std::string>{"a.tiff", "b.tiff"}));

    const std::string projectId = catalog.createProject("Trip");
    catalog.addEntriesToProject(projectId, {catalog.getOrCreateEntryId(b.string())}, false);
    batchExport_ProjectContextual(projectId);
    EXPECT_EQ(written(), std::set<std::string>{"b.tiff"});
    const int shown = settingsShown;
    batchExport_ProjectContextual("no such project");
    EXPECT_EQ(settingsShown, shown) << "an unknown project shows nothing";

    // The editor's exports end the same way.
    EditorDocuments editor;
    editor.documents = {{a.string(), {}, false, false}};
    editor.currentIndex = 0;
    exportThroughDialogs(currentEditorContextRequest(editor, catalog));
    EXPECT_EQ(written(), std::set<std::string>{"a.tiff"});
    EXPECT_EQ(Settings::instance().batch.exportFormat, "tiff");
}

} // namespace
