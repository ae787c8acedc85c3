// The export settings and progress dialogs, shown and driven as a user would (clicks, keys, the
// folder chooser answered through the active modal widget). The progress dialog watches a
// processor whose images end only when the test lets them.
#include "ui/BatchProgressDialog.h"
#include "ui/BatchSettingsDialog.h"
#include "ui/widgets/ComboBox.h"

#include "../session/BatchTestSupport.h"
#include "ControlsTestSupport.h"
#include "support/TestEnvironment.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

using namespace lumivant;
namespace fs = std::filesystem;

namespace {

// findChildren walks the object tree, so the order of the texts follows the order in which the
// labels were parented. The first test compares the whole list, so reordering the labels in the
// dialog fails it; the other tests only ask whether one text is there.
QStringList labelTexts(const QWidget& widget) {
    QStringList texts;
    for (const QLabel* label : widget.findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

// Jobs with edits come first: requestWith(2, 1) gives /p/0.jpg and /p/1.jpg with edits and
// /p/2.jpg without. The numbered names matter to the failure test at the end, which picks its
// files by path.
BatchRequest requestWith(int withEdits, int withoutEdits, std::string project = {}) {
    BatchRequest request;
    for (int i = 0; i < withEdits + withoutEdits; ++i)
        request.jobs.push_back({"/p/" + std::to_string(i) + ".jpg", i < withEdits, {}});
    request.projectName = std::move(project);
    return request;
}

class BatchSettingsDialogTest : public ::testing::Test, public test::WithControlsApplication {
protected:
    // Each test gets its own directory, because GoogleTest constructs a new fixture object for
    // every test and this initializer runs with it.
    fs::path folder = test::makeTempDir("lumivant-batch-dialog");
};

TEST_F(BatchSettingsDialogTest, ShowsTheRequestAndTheStoredChoice) {
    BatchRequest request = requestWith(2, 1, "Trip");
    BatchSettings stored; // the defaults: "jpeg", no folder
    BatchSettingsDialog dialog(&request, stored);
    EXPECT_EQ(dialog.windowTitle(), "Export Settings");
    EXPECT_EQ(dialog.width(), 800);
    QStringList titles;
    for (const QGroupBox* group : dialog.findChildren<QGroupBox*>())
        titles << group->title();
    EXPECT_EQ(titles, (QStringList{"Source", "Destination", "Export Options"}));
    // The first line counts all jobs, 2 + 1 = 3, and the edit lines split that number. Two jobs
    // give "images" and one gives "image", so this single request covers both the plural and the
    // singular wording.
    EXPECT_EQ(labelTexts(dialog), (QStringList{"3 images selected to process", "Project: Trip", "2 images with edits",
                                               "1 image without edits - will be exported intact",
                                               "No directory selected", "Image Format"}));
    auto* format = dialog.findChild<ComboBox*>();
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->currentText(), "JPG");
    // Index 0 is JPG and index 1 is TIFF. The later tests choose TIFF by setting index 1, so the
    // order of the entries is part of what is fixed here.
    EXPECT_EQ(format->count(), 2);
    EXPECT_EQ(format->itemText(1), "TIFF");
    EXPECT_EQ(format->width(), 200);
    for (const char* text : {"Select Folder", "Cancel", "Start Processing"}) {
        ASSERT_NE(test::buttonWithText(dialog, text), nullptr) << text;
        EXPECT_EQ(test::buttonWithText(dialog, text)->width(), 140) << text;
    }
    // The request has images, but the default settings carry no folder, and Start needs both.
    EXPECT_FALSE(test::buttonWithText(dialog, "Start Processing")->isEnabled());

    // One image without a project name covers the singular form of the total and the text that
    // stands in for a missing project.
    BatchRequest single = requestWith(0, 1);
    BatchSettingsDialog one(&single, stored);
    EXPECT_TRUE(labelTexts(one).contains("1 image selected to process"));
    EXPECT_TRUE(labelTexts(one).contains("No project selected"));
}

TEST_F(BatchSettingsDialogTest, StartIsEnabledOnlyWithImagesAndAnExistingFolder) {
    // The temporary stream is destroyed at the end of the statement, so the file is closed and on
    // disk before any dialog looks at it.
    std::ofstream(folder / "file.txt") << "x";
    struct Case {
        const char* name;
        std::string dir;
        int images;
        bool enabled;
    };
    // Each row after the first breaks one condition and keeps the other. The 5000-character name
    // is longer than common file systems allow for one component, so testing it ends in an error
    // instead of a plain "not found"; the dialog still has to open, with Start disabled.
    const Case cases[] = {
        {"an existing folder", folder.string(), 2, true},
        {"no images", folder.string(), 0, false},
        {"a deleted folder", (folder / "deleted").string(), 2, false},
        {"a file", (folder / "file.txt").string(), 2, false},
        {"a name the file system refuses to test", folder.string() + "/" + std::string(5000, 'n'), 2, false},
    };
    for (const Case& c : cases) {
        BatchRequest request = requestWith(0, c.images);
        BatchSettings stored{"jpeg", c.dir};
        BatchSettingsDialog dialog(&request, stored);
        EXPECT_EQ(test::buttonWithText(dialog, "Start Processing")->isEnabled(), c.enabled) << c.name;
        EXPECT_TRUE(labelTexts(dialog).contains(QString::fromStdString(c.dir))) << c.name << ": the path is shown";
    }
}

TEST_F(BatchSettingsDialogTest, StartStoresTheChoiceAndCancelForgetsIt) {
    BatchRequest request = requestWith(1, 1);

    // A stored format the dialog does not know shows "JPG" and is stored as "jpeg".
    BatchSettings stored{"png", folder.string()};
    BatchSettingsDialog unknown(&request, stored);
    EXPECT_EQ(unknown.findChild<ComboBox*>()->currentText(), "JPG");
    // The callback runs while the dialog is in its modal loop, and the result is that of the
    // dialog: 1 is QDialog::Accepted, 0 is QDialog::Rejected.
    EXPECT_EQ(
        test::execWith(unknown,
                       [&] { QTest::mouseClick(test::buttonWithText(unknown, "Start Processing"), Qt::LeftButton); }),
        1);
    // Start wrote through to the caller's settings: "png" became "jpeg", while the folder stayed
    // as it was.
    EXPECT_EQ(stored, (BatchSettings{"jpeg", folder.string()}));

    // TIFF, then Cancel: nothing stored.
    BatchSettingsDialog cancelled(&request, stored);
    // This dialog starts from the settings the first one stored. The switch to TIFF stays inside
    // the dialog, so the comparison below still finds "jpeg".
    EXPECT_EQ(test::execWith(cancelled,
                             [&] {
                                 cancelled.findChild<ComboBox*>()->setCurrentIndex(1);
                                 QTest::mouseClick(test::buttonWithText(cancelled, "Cancel"), Qt::LeftButton);
                             }),
              0);
    EXPECT_EQ(stored, (BatchSettings{"jpeg", folder.string()}));

    // A folder chosen in the chooser, TIFF, Start: both stored.
    const fs::path chosen = folder / "chosen";
    fs::create_directory(chosen);
    BatchSettings empty;
    BatchSettingsDialog started(&request, empty);
    std::string chooserTitle;
    const int result = test::execWith(started, [&] {
        // The timer has to be armed before the click, because the click does not return until the
        // chooser has closed. It fires inside the chooser's own event loop, where the chooser is
        // the active modal widget.
        QTimer::singleShot(50, [&] {
            auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(chooser, nullptr);
            chooserTitle = chooser->windowTitle().toStdString();
            chooser->setDirectory(QString::fromStdString(chosen.string()));
            // QFileDialog declares accept() protected, while QDialog has it public. The call is
            // virtual, so the chooser's own version still runs.
            static_cast<QDialog*>(chooser)->accept(); // as its Choose button does
        });
        QTest::mouseClick(test::buttonWithText(started, "Select Folder"), Qt::LeftButton);
        // Reached only after the chooser is gone. The path and the Start button must already
        // reflect the chosen folder, with no further event handling in between.
        EXPECT_TRUE(labelTexts(started).contains(QString::fromStdString(chosen.string())));
        EXPECT_TRUE(test::buttonWithText(started, "Start Processing")->isEnabled());
        started.findChild<ComboBox*>()->setCurrentIndex(1);
        QTest::mouseClick(test::buttonWithText(started, "Start Processing"), Qt::LeftButton);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(chooserTitle, "Select Directory");
    EXPECT_EQ(empty, (BatchSettings{"tiff", chosen.string()}));
}

class BatchProgressDialogTest : public ::testing::Test, public test::WithControlsApplication {
protected:
    // Waits, handling events, until the label reads `text`.
    bool labelReads(const BatchProgressDialog& dialog, const QString& text) {
        // The text must match exactly, and the answer is false after five seconds. A state that
        // passes too quickly to be seen would time out here, which is why the tests hold the batch
        // at the image they ask about.
        return QTest::qWaitFor([&] { return dialog.statusLabel()->text() == text; }, 5000);
    }
    test::GatedBatch batch;
    std::vector<std::string> revealed;
    // Records the folder instead of opening it, so a test can tell both whether the dialog asked
    // for it and with which path.
    BatchProgressDialog::Reveal reveal = [this](const std::string& folder) { revealed.push_back(folder); };
};

TEST_F(BatchProgressDialogTest, FollowsTheRunWithTheGuiFreeAndEndsComplete) {
    BatchRequest request = requestWith(0, 3);
    request.destinationDir = "/exports/trip";
    batch.start(request);
    BatchProgressDialog dialog(batch, reveal);
    EXPECT_EQ(dialog.windowTitle(), "Export progress");
    EXPECT_EQ(dialog.size(), QSize(400, 130));
    // The batch is already started, but the dialog has not looked at it yet, so it still shows its
    // opening text.
    EXPECT_EQ(dialog.statusLabel()->text(), "Starting batch...");
    EXPECT_EQ(dialog.stopButton()->width(), 160);
    // isHidden() is used because the dialog is not on screen yet: isVisible() would be false for
    // every child, including those that are going to appear.
    EXPECT_TRUE(dialog.revealButton()->isHidden());

    bool wasOneOfThree = false, wasTwoOfThree = false;
    const int result = test::execWith(dialog, [&] {
        // The worker is held in the first image until release() lets one image end; it is then
        // held in the second. Without these stops the texts in between could be missed.
        wasOneOfThree = labelReads(dialog, "Processing image 1 of 3");
        batch.release();
        wasTwoOfThree = labelReads(dialog, "Processing image 2 of 3");
        // Escape and the window's close button do nothing.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        dialog.close();
        EXPECT_TRUE(dialog.isVisible());
        batch.releaseAll();
        EXPECT_TRUE(labelReads(dialog, "Export complete"));
        EXPECT_EQ(dialog.stopButton()->text(), "Close");
        EXPECT_TRUE(dialog.stopButton()->isEnabled());
        EXPECT_TRUE(dialog.revealButton()->isVisible());
        // Escape stays without effect after the end as well, so the window leaves only through its
        // buttons.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible());
        QTest::mouseClick(dialog.stopButton(), Qt::LeftButton);
    });
    EXPECT_TRUE(wasOneOfThree);
    EXPECT_TRUE(wasTwoOfThree);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(revealed.empty());
}

TEST_F(BatchProgressDialogTest, StopWaitsForTheImageBeingWrittenThenOffersClose) {
    batch.start(requestWith(0, 10));
    BatchProgressDialog dialog(batch, reveal);
    const int result = test::execWith(dialog, [&] {
        // Three images end and the worker is held in the fourth, which has index 3.
        batch.release(3);
        EXPECT_TRUE(labelReads(dialog, "Processing image 4 of 10"));
        QTest::mouseClick(dialog.stopButton(), Qt::LeftButton);
        // The button changes within the click itself. Disabling it also keeps a second click from
        // arriving while the stop is pending.
        EXPECT_EQ(dialog.stopButton()->text(), "Stopping..");
        EXPECT_FALSE(dialog.stopButton()->isEnabled());
        QTest::qWait(300); // image 4 is still being written
        EXPECT_EQ(dialog.statusLabel()->text(), "Processing image 4 of 10");
        // Lets image 4 end. The worker then honours the stop instead of taking image 5, and only
        // now does the dialog report the end.
        batch.release();
        EXPECT_TRUE(labelReads(dialog, "Export stopped"));
        EXPECT_EQ(dialog.stopButton()->text(), "Close");
        EXPECT_TRUE(dialog.stopButton()->isEnabled());
        EXPECT_TRUE(dialog.revealButton()->isHidden());
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible());
        QTest::mouseClick(dialog.stopButton(), Qt::LeftButton);
    });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(batch.isStopped());
    // The index counts from zero, so 3 is image 4 of 10: the run did not move on after the stop.
    EXPECT_EQ(batch.currentIndex(), 3);
}

TEST_F(BatchProgressDialogTest, RevealOpensTheDestinationAndCloses) {
    BatchRequest request = requestWith(0, 1);
    request.destinationDir = "/exports/trip";
    batch.start(request);
    // The gate is open before the dialog exists, so the run may end before or after the window
    // appears. Waiting for the final text covers both.
    batch.releaseAll();
    BatchProgressDialog dialog(batch, reveal);
    const int result = test::execWith(dialog, [&] {
        EXPECT_TRUE(labelReads(dialog, "Export complete"));
        QTest::mouseClick(dialog.revealButton(), Qt::LeftButton);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(revealed, std::vector<std::string>{"/exports/trip"});
}

TEST_F(BatchProgressDialogTest, AStopClickAfterTheLastImageShowsTheRunComplete) {
    batch.start(requestWith(0, 2));
    BatchProgressDialog dialog(batch, reveal);
    batch.releaseAll();
    batch.waitForWorker(); // the run ended before any poll saw it
    // The dialog still believes the run is going, so the button is still the stop button. The
    // click has to find the finished run and show its end, not mark it as stopped.
    QTest::mouseClick(dialog.stopButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.statusLabel()->text(), "Export complete");
    EXPECT_EQ(dialog.stopButton()->text(), "Close");
    EXPECT_FALSE(batch.isStopped());
    EXPECT_EQ(test::execWith(dialog, [&] { QTest::mouseClick(dialog.stopButton(), Qt::LeftButton); }), 1);
}

// Images that were not written: the end names them and says why, in the window, whole.
TEST_F(BatchProgressDialogTest, TheEndNamesTheFilesNotWrittenAndWhy) {
    test::WatchedBatch failing;
    // Stands in for the writing of each image: job 1 succeeds and the other five of the six throw
    // the same message.
    failing.instead = [](BatchJob& job) -> bool {
        if (job.path == "/p/1.jpg") return true;
        throw std::runtime_error("the folder /exports cannot be written: Permission denied");
    };
    failing.start(requestWith(0, 6));
    failing.waitForWorker();
    BatchProgressDialog dialog(failing, reveal);
    dialog.show();
    // Polls directly instead of waiting for the dialog's timer, so the text can be checked on the
    // next line.
    dialog.poll();
    // Three of the five failed files are named, 0, 2 and 3; files 4 and 5 become "2 more". The
    // reason they share is given once.
    EXPECT_EQ(dialog.statusLabel()->text(),
              "Export complete (5 failed)\n"
              "0.jpg, 2.jpg, 3.jpg and 2 more: the folder /exports cannot be written: Permission denied");
    QTest::qWait(50); // laid out
    // A wrapped label needs more height as its text grows. Its height must reach heightForWidth()
    // for the width it got, or lines would be cut off, and the window must grow downwards to hold
    // it while its width stays 400.
    const QRect label = dialog.statusLabel()->geometry();
    EXPECT_TRUE(dialog.rect().contains(label)) << label.height() << " in " << dialog.height();
    EXPECT_GE(label.height(), dialog.statusLabel()->heightForWidth(label.width()));
    EXPECT_EQ(dialog.width(), 400);
}

} // namespace
