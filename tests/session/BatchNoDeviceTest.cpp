// A batch export on a machine without any OpenCL platform (the ICD loader pointed at an empty
// folder before anything in this process asks it): images with edits are not written, since their
// film process cannot run, and no GPU error is reported; images without edits are written. The
// progress dialog ends with the failures counted. One test per process, so the loader starts here.
#include "BatchTestSupport.h"

#include "app/ServiceConnections.h"
#include "ui/BatchProgressDialog.h"

#include "support/ConsoleCapture.h"
#include "support/TestApplication.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace lumivant;
namespace fs = std::filesystem;

TEST(BatchWithoutDevice, ImagesWithEditsAreNotWrittenBlackAndNoGpuErrorIsShown) {
    const fs::path dir = test::makeTempDir("lumivant-batch-no-device");
    fs::create_directories(dir / "vendors");
    ::setenv("OCL_ICD_VENDORS", (dir / "vendors").c_str(), 1);
    const auto app = test::makeTestApplication<QApplication>("lumivant-batch-no-device-test");
    connectServices(); // GPU failures would reach the application status and its message box

    BatchRequest request =
        test::requestOf({test::writePattern(dir / "in" / "a.png", 1), test::writePattern(dir / "in" / "b.png", 2),
                         test::writePattern(dir / "in" / "c.png", 3)},
                        dir / "out");
    request.jobs[0].withEdits = true;
    request.jobs[2].withEdits = true;

    std::vector<std::string> otherDialogs;
    std::string endText;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* progress = dynamic_cast<BatchProgressDialog*>(modal);
        if (progress == nullptr) {
            if (modal != nullptr) {
                otherDialogs.push_back(modal->windowTitle().toStdString());
                modal->close();
            }
            return;
        }
        if (progress->stopButton()->text() == QStringLiteral("Close")) {
            endText = progress->statusLabel()->text().toStdString();
            progress->stopButton()->click();
        }
    });
    answer.start();

    test::ConsoleCapture console;
    BatchProcessor batch;
    runBatchWithProgress(request, batch, [](const std::string&) {});
    EXPECT_EQ(endText, "Export complete (2 failed)\na.png, c.png: no GPU command queue: the film process did not run");
    EXPECT_EQ(test::filesIn(dir / "out"), std::set<std::string>{"b.tiff"});
    EXPECT_TRUE(otherDialogs.empty()) << otherDialogs.front();
    EXPECT_EQ(console.text().find("GPU operation error"), std::string::npos) << console.text();
    for (const char* name : {"a.png", "c.png"}) {
        EXPECT_NE(console.text().find("Batch Process error " + (dir / "in" / name).string()), std::string::npos)
            << console.text();
    }
}
