// The editor's batch exports over the real editing session: its open documents, in filmstrip order,
// with their edits exactly when stored or modified, and its current document.
#include "catalog/CatalogRepository.h"
#include "commands/handlers/BatchExportCommands.h"
#include "session/EditorSession.h"

#include "SessionTestSupport.h"

#include <gtest/gtest.h>

using namespace lumivant;
using namespace lumivant::test;

namespace {
using EditorBatchJobs = SessionTest;
} // namespace

// Opens three images in the real session, edits only the middle one, then takes one snapshot of
// the open documents and builds both batch requests from it: one for all documents, one for the
// current document alone.
TEST_F(EditorBatchJobs, TheSessionsDocumentsBecomeJobs) {
    session().openImages({writeTestJpeg(folder(), "a.jpg"), writeTestJpeg(folder(), "b.jpg"),
                          writeTestJpeg(folder(), "c.jpg")},
                         "");
    settle();
    // Index 1 rather than 0, so a result that merely fell back to the first document would fail
    // the checks below.
    session().switchDocument(1);
    settle();
    EditSettings edit = current().editSettings;
    edit.lum_raw.tone.exposure.value = 12.0f;
    session().applyEditSettings(edit, true, false);
    settle();

    const commands::EditorDocuments editor = commands::openEditorDocuments();
    EXPECT_EQ(editor.currentIndex, 1);
    EXPECT_EQ(editor.projectId, "");
    const BatchRequest all = commands::allEditorContextsRequest(editor, CatalogRepository::instance());
    // Stops the test on a wrong count, since the loop below indexes jobs 0 to 2.
    ASSERT_EQ(all.jobs.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(all.jobs[i].path, session().documents()[i].path);
        // Only document 1 was changed, so the expected flags are false, true, false.
        EXPECT_EQ(all.jobs[i].withEdits, i == 1) << i;
    }
    EXPECT_EQ(all.jobs[1].editSettings.lum_raw.tone.exposure.value, 12.0f);
    const BatchRequest current = commands::currentEditorContextRequest(editor, CatalogRepository::instance());
    ASSERT_EQ(current.jobs.size(), 1u);
    EXPECT_EQ(current.jobs[0].path, session().documents()[1].path);
}
