// File previews in thumbnail cells under the offscreen platform: sizes and failures, visibility,
// the program-wide bound on loads, reload during a load, stored previews of raw files, and cells
// destroyed while their loads run (held at a gate).
#include "ui/widgets/DeferredImage_Loaded.h"
#include "ui/widgets/ThumbnailLoad.h"

#include "app/Paths.h"
#include "app/ProcessCores.h"
#include "catalog/CatalogRepository.h"
#include "imaging/ImageDataCache.h"
#include "session/EditorSession.h"

#include "support/ConsoleCapture.h"
#include "support/Gate.h"
#include "support/TestEnvironment.h"
#include "DngWriter.h"
#include "DeferredImageTestSupport.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <vector>
#include <algorithm>
#include <mutex>
#include <thread>

using namespace lumivant;

namespace {

// The loads that run at once: one on each of the program's lowered workers, one per core.
int loadsAtOnce() { return processCores(); }

DeferredImage::Config cell(int side, bool cover = false) {
    DeferredImage::Config c;
    c.size = QSize(side, side);
    c.cover = cover;
    return c;
}

std::string writeJpeg(const std::filesystem::path& dir, const std::string& name, int width, int height) {
    cv::Mat image(height, width, CV_8UC3);
    cv::randu(image, 0, 256);
    const std::string path = (dir / name).string();
    EXPECT_TRUE(cv::imwrite(path, image));
    return path;
}

bool waitFor(const std::function<bool()>& done, int ms = 10000) { return QTest::qWaitFor(done, ms); }

bool loadsEnd() { return waitFor([] { return DeferredImage_Loaded::activeLoads() == 0; }); }

// Counts the loads, keeps the order of their files and holds the first `held` of them at the gate
// while it lives; opened and unhooked when it goes.
struct HeldLoads {
    test::Gate gate;
    std::atomic<int> loads{0};
    std::mutex mutex;
    std::vector<std::string> files; // in the order their loads began
    explicit HeldLoads(int held = std::numeric_limits<int>::max()) {
        setThumbnailLoadHook([this, held](const std::string& path) {
            {
                std::lock_guard lock(mutex);
                files.push_back(path);
            }
            if (++loads <= held) gate.pass();
        });
    }
    std::vector<std::string> began() {
        std::lock_guard lock(mutex);
        return files;
    }
    ~HeldLoads() {
        gate.open();
        loadsEnd();
        setThumbnailLoadHook(nullptr);
    }
};

} // namespace

TEST(DeferredImageLoaded, FilesArriveFittedOrCoveredAndFailuresShowTheirText) {
    test::applicationWithMainWindow();
    const auto dir = test::makeTempDir("deferred-loaded");
    const std::string jpeg = writeJpeg(dir, "wide.jpg", 600, 400);
    const std::string corrupt = (dir / "corrupt.jpg").string();
    std::ofstream(corrupt) << "not a jpeg at all, just text in a file named like one";
    const std::string empty = (dir / "empty.jpg").string();
    std::ofstream{empty};
    const struct {
        std::string path;
        bool cover;
        QSize size;
        QString text;
    } cases[] = {
        {jpeg, false, QSize(200, 133), ""},
        {jpeg, true, QSize(200, 200), ""},
        {(dir / "missing.jpg").string(), false, QSize(200, 200), "Image not found"},
        {corrupt, false, QSize(200, 200), "Error loading"},
        {empty, false, QSize(200, 200), "Error loading"},
    };
    for (const auto& c : cases) {
        DeferredImage_Loaded image(c.path, cell(200, c.cover));
        QSignalSpy ready(&image, &DeferredImage::ready);
        image.show();
        ASSERT_TRUE(waitFor([&] { return ready.count() > 0; })) << c.path;
        EXPECT_EQ(image.size() * image.devicePixelRatioF(), c.size * 1.0) << c.path;
        EXPECT_EQ(image.statusText(), c.text) << c.path;
    }
}

TEST(DeferredImageLoaded, AMissingFileIsReportedAsAThumbnailWarning) {
    test::applicationWithMainWindow();
    test::ConsoleCapture console;
    DeferredImage_Loaded image((test::makeTempDir("deferred-loaded") / "gone.jpg").string(), cell(100));
    QSignalSpy ready(&image, &DeferredImage::ready);
    image.show();
    ASSERT_TRUE(waitFor([&] { return ready.count() > 0; }));
    const std::string out = console.text();
    EXPECT_NE(out.find("[Thumbuilder]"), std::string::npos) << out;
    EXPECT_NE(out.find("File does not exist:"), std::string::npos) << out;
}

TEST(DeferredImageLoaded, AFileDeletedWhileItsLoadRunsIsReportedAsAFailure) {
    test::applicationWithMainWindow();
    const std::string jpeg = writeJpeg(test::makeTempDir("deferred-loaded"), "going.jpg", 90, 60);
    DeferredImage_Loaded image(jpeg, cell(90));
    QSignalSpy ready(&image, &DeferredImage::ready);
    HeldLoads held(1);
    image.show();
    ASSERT_TRUE(waitFor([&] { return held.loads.load() == 1; }));
    std::filesystem::remove(jpeg);
    held.gate.open();
    ASSERT_TRUE(waitFor([&] { return ready.count() > 0; }));
    EXPECT_TRUE(image.statusText() == "Image not found" || image.statusText() == "Error loading")
        << image.statusText().toStdString();
}

// A cell never shown, or shown and hidden again in one go (a folder listed just before the editor
// takes the window), asks for no load; a cell that stays shown loads.
TEST(DeferredImageLoaded, AHiddenCellNeverLoadsAndAShownOneDoes) {
    test::applicationWithMainWindow();
    const std::string jpeg = writeJpeg(test::makeTempDir("deferred-loaded"), "a.jpg", 90, 60);
    HeldLoads held(0);
    DeferredImage_Loaded image(jpeg, cell(90));
    QSignalSpy ready(&image, &DeferredImage::ready);
    image.show();
    EXPECT_EQ(DeferredImage_Loaded::activeLoads(), 0) << "a load asked before the cell was seen to stay shown";
    image.hide();
    QTest::qWait(200);
    EXPECT_EQ(held.loads.load(), 0) << "a cell shown for a moment loaded";
    EXPECT_EQ(ready.count(), 0);
    EXPECT_EQ(image.statusText(), "Loading");
    image.show();
    EXPECT_TRUE(waitFor([&] { return ready.count() > 0; }));
    EXPECT_EQ(held.loads.load(), 1);
}

// Thirty cells shown: their loads run side by side on the lowered workers, one each, in the order
// the cells were shown; the cells hidden while their loads wait never load, and load once shown
// again.
TEST(DeferredImageLoaded, ShownCellsLoadInTheOrderShownOneAWorkerAndHiddenOnesWithdraw) {
    test::applicationWithMainWindow();
    const auto dir = test::makeTempDir("deferred-loaded");
    const int atOnce = loadsAtOnce();
    const int kept = atOnce + 12; // the cells that stay shown; ten more are hidden
    const int kCells = kept + 10;
    std::vector<std::string> files;
    std::vector<std::unique_ptr<DeferredImage_Loaded>> cells;
    std::vector<int> delivered(static_cast<std::size_t>(kCells), 0);
    {
        HeldLoads held;
        for (int i = 0; i < kCells; ++i) {
            files.push_back(writeJpeg(dir, std::to_string(i) + ".jpg", 90, 60));
            cells.push_back(std::make_unique<DeferredImage_Loaded>(files.back(), cell(40)));
            QObject::connect(cells.back().get(), &DeferredImage::ready, [&delivered, i] { ++delivered[i]; });
            cells.back()->show();
        }
        ASSERT_TRUE(waitFor([&] { return held.loads.load() == atOnce; }));
        QTest::qWait(200); // nobody else may start meanwhile
        EXPECT_EQ(held.loads.load(), atOnce);
        EXPECT_EQ(DeferredImage_Loaded::activeLoads(), kCells);
        std::vector<std::string> first = held.began();
        std::ranges::sort(first);
        std::vector<std::string> shownFirst(files.begin(), files.begin() + atOnce);
        std::ranges::sort(shownFirst);
        EXPECT_EQ(first, shownFirst) << "the loads did not begin with the cells shown first";
        for (int i = kept; i < kCells; ++i) cells[static_cast<std::size_t>(i)]->hide();
        EXPECT_EQ(DeferredImage_Loaded::activeLoads(), kept);
    }
    ASSERT_TRUE(waitFor([&] { return std::count(delivered.begin(), delivered.begin() + kept, 1) == kept; }));
    QTest::qWait(100);
    EXPECT_EQ(std::count(delivered.begin() + kept, delivered.end(), 0), kCells - kept) << "a hidden cell loaded";
    cells.back()->show();
    EXPECT_TRUE(waitFor([&] { return delivered.back() == 1; })) << "a cell shown again never loaded";
}

TEST(DeferredImageLoaded, ReloadDuringALoadDropsTheOldResultAndLoadsOnceMore) {
    test::applicationWithMainWindow();
    const auto dir = test::makeTempDir("deferred-loaded");
    const std::string path = (dir / "changing.png").string();
    cv::imwrite(path, cv::Mat(40, 60, CV_8UC3, cv::Scalar(0, 0, 255)));
    DeferredImage_Loaded image(path, cell(60));
    QSignalSpy ready(&image, &DeferredImage::ready);
    HeldLoads held(1);
    image.show();
    ASSERT_TRUE(waitFor([&] { return held.loads.load() == 1; }));
    // The file changes and the cell is told so while the first load (red) is held.
    cv::imwrite(path, cv::Mat(40, 60, CV_8UC3, cv::Scalar(255, 0, 0)));
    image.reload();
    held.gate.open();
    ASSERT_TRUE(waitFor([&] { return ready.count() > 0; }));
    QTest::qWait(300);
    EXPECT_EQ(held.loads.load(), 2);
    EXPECT_EQ(ready.count(), 1); // the red one never reached the widget
    const cv::Vec3b shown = image.result().image.at<cv::Vec3b>(10, 10);
    EXPECT_GT(shown[0], 200);
    EXPECT_LT(shown[2], 50);
}

TEST(DeferredImageLoaded, RawFilesAreDecodedOnceAndThenShownFromTheirStoredPreview) {
    test::applicationWithMainWindow();
    ASSERT_TRUE(CatalogRepository::instance().isOpen());
    const auto dir = test::makeTempDir("deferred-loaded");
    const std::string raw = (dir / "scene.dng").string();
    ASSERT_TRUE(fixtures::writeBayerDng(raw));
    const std::string jpeg = writeJpeg(dir, "a.jpg", 90, 60);
    CatalogRepository& catalog = CatalogRepository::instance();

    const auto show = [](const std::string& path) {
        DeferredImage_Loaded image(path, cell(100));
        QSignalSpy ready(&image, &DeferredImage::ready);
        image.show();
        EXPECT_TRUE(waitFor([&] { return ready.count() > 0; }));
        EXPECT_EQ(image.statusText(), "");
        loadsEnd();
        return std::make_pair(image.result().width, image.result().height);
    };
    int decodes = thumbnailDecodeCount();
    show(raw);
    EXPECT_EQ(thumbnailDecodeCount(), decodes + 1);
    const auto entry = catalog.findEntryByPath(raw);
    ASSERT_TRUE(entry);
    const auto stored = catalog.loadEntryPreview(entry->entryId, 1);
    ASSERT_TRUE(stored && !stored->empty());
    EXPECT_TRUE(std::min(stored->cols, stored->rows) == 400 || std::max(stored->cols, stored->rows) < 800)
        << stored->cols << "x" << stored->rows;

    decodes = thumbnailDecodeCount();
    // Without the file's cache entry (another session) the full size is read from the file.
    ImageDataCache::instance().remove(raw);
    EXPECT_EQ(show(raw), std::make_pair(256, 192));
    EXPECT_EQ(thumbnailDecodeCount(), decodes);

    show(jpeg); // a raster file stores nothing
    const auto rasterEntry = catalog.findEntryByPath(jpeg);
    EXPECT_TRUE(!rasterEntry || !catalog.loadEntryPreview(rasterEntry->entryId, 1));
}

// Inside a project a cell reads its project entry's stored preview first and the entry's second,
// and a decode stores the preview on the project entry, not on the entry.
TEST(DeferredImageLoaded, ACellOfAProjectReadsAndWritesItsProjectEntrysPreview) {
    test::applicationWithMainWindow();
    CatalogRepository& catalog = CatalogRepository::instance();
    ASSERT_TRUE(catalog.isOpen());
    const auto dir = test::makeTempDir("deferred-project");
    const std::string project = catalog.createProject("deferred images");
    ASSERT_FALSE(project.empty());
    const auto projectEntryOf = [&](const std::string& path) {
        const std::vector<std::string> ids = catalog.addEntriesToProject(project, {catalog.insertEntry(path)}, false);
        EXPECT_EQ(ids.size(), 1u);
        return ids.empty() ? std::string() : ids[0];
    };
    // Solid previews tell which one a cell shows (BGR).
    const cv::Mat red(60, 90, CV_8UC3, cv::Scalar(0, 0, 255));
    const cv::Mat green(60, 90, CV_8UC3, cv::Scalar(0, 255, 0));
    const auto shownBy = [](const std::string& path, const std::string& projectEntryId) {
        DeferredImage_Loaded image(path, cell(90));
        image.projectEntryId = projectEntryId;
        QSignalSpy ready(&image, &DeferredImage::ready);
        image.show();
        EXPECT_TRUE(waitFor([&] { return ready.count() > 0; }));
        loadsEnd();
        return image.result().image;
    };

    const std::string both = (dir / "both.dng").string();
    const std::string entryOnly = (dir / "entry-only.dng").string();
    const std::string neither = (dir / "neither.dng").string();
    for (const std::string& path : {both, entryOnly, neither}) ASSERT_TRUE(fixtures::writeBayerDng(path));
    const std::string bothId = projectEntryOf(both);
    const std::string entryOnlyId = projectEntryOf(entryOnly);
    const std::string neitherId = projectEntryOf(neither);
    ASSERT_TRUE(catalog.setEntryPreview(catalog.getOrCreateEntryId(both), green, 1));
    ASSERT_TRUE(catalog.setProjectEntryPreview(bothId, red, 1));
    ASSERT_TRUE(catalog.setEntryPreview(catalog.getOrCreateEntryId(entryOnly), green, 1));

    const int decodes = thumbnailDecodeCount();
    const struct {
        const char* name;
        std::string path;
        std::string projectEntryId;
        cv::Vec3b colour;
    } cases[] = {
        {"project entry first", both, bothId, {0, 0, 255}},
        {"outside the project: the entry's", both, "", {0, 255, 0}},
        {"no project entry preview: the entry's", entryOnly, entryOnlyId, {0, 255, 0}},
    };
    for (const auto& c : cases) {
        const cv::Mat shown = shownBy(c.path, c.projectEntryId);
        ASSERT_FALSE(shown.empty()) << c.name;
        const cv::Vec3b centre = shown.at<cv::Vec3b>(shown.rows / 2, shown.cols / 2);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(centre[k], c.colour[k], 8) << c.name;
    }
    EXPECT_EQ(thumbnailDecodeCount(), decodes) << "stored previews were there";

    shownBy(neither, neitherId);
    EXPECT_EQ(thumbnailDecodeCount(), decodes + 1);
    const auto stored = catalog.loadProjectEntryPreview(neitherId, 1);
    ASSERT_TRUE(stored && !stored->empty());
    EXPECT_LE(std::min(stored->cols, stored->rows), 400);
    const auto entry = catalog.findEntryByPath(neither);
    ASSERT_TRUE(entry);
    const auto entryPreview = catalog.loadEntryPreview(entry->entryId, 1);
    EXPECT_TRUE(!entryPreview || entryPreview->empty()) << "written to the entry instead";
    shownBy(neither, neitherId);
    EXPECT_EQ(thumbnailDecodeCount(), decodes + 1) << "the project entry's stored preview was not used";
}

// The catalog's folder is blocked before the catalog is first made, so it stays closed. Raw files
// still show, decoded every time. The catalog is made once per process: the test runs itself again
// in a fresh process of this program (with a data home of its own), whatever ran before it here.
TEST(DeferredImageLoaded, WithTheCatalogClosedRawFilesAreDecodedEachTime) {
    if (std::getenv("LUMIVANT_TEST_CLOSED_CATALOG") == nullptr) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LUMIVANT_TEST_CLOSED_CATALOG", "1");
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QString::fromStdString(std::filesystem::read_symlink("/proc/self/exe").string()),
                    {"--gtest_filter=DeferredImageLoaded.WithTheCatalogClosedRawFilesAreDecodedEachTime"});
        ASSERT_TRUE(child.waitForFinished(-1));
        const std::string output = child.readAll().toStdString();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
        EXPECT_EQ(child.exitCode(), 0) << output;
        EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
        return;
    }
    test::applicationWithMainWindow();
    std::ofstream(std::filesystem::path(paths::appDataDir()) / "catalog") << "a file where the folder would be";
    ASSERT_FALSE(CatalogRepository::instance().isOpen()) << "the catalog was made before";
    const std::string raw = (test::makeTempDir("deferred-closed") / "scene.dng").string();
    ASSERT_TRUE(fixtures::writeBayerDng(raw));
    const int decodes = thumbnailDecodeCount();
    for (int i = 0; i < 2; ++i) {
        DeferredImage_Loaded image(raw, cell(100));
        QSignalSpy ready(&image, &DeferredImage::ready);
        image.show();
        ASSERT_TRUE(waitFor([&] { return ready.count() > 0; }));
        EXPECT_EQ(image.statusText(), "");
        EXPECT_FALSE(image.result().image.empty());
        loadsEnd();
    }
    EXPECT_EQ(thumbnailDecodeCount(), decodes + 2);
}

TEST(DeferredImageLoaded, DestroyingFiftyCellsMidLoadReturnsAtOnceAndNothingArrives) {
    test::applicationWithMainWindow();
    const std::string jpeg = writeJpeg(test::makeTempDir("deferred-loaded"), "a.jpg", 90, 60);
    int delivered = 0;
    {
        HeldLoads held;
        std::vector<std::unique_ptr<DeferredImage_Loaded>> cells;
        for (int i = 0; i < 50; ++i) {
            cells.push_back(std::make_unique<DeferredImage_Loaded>(jpeg, cell(40)));
            QObject::connect(cells.back().get(), &DeferredImage::ready, [&] { ++delivered; });
            cells.back()->show();
        }
        ASSERT_TRUE(waitFor([&] { return held.loads.load() == std::min(loadsAtOnce(), 50); }));
        // The loads stay held until the gate opens below: a destructor that waited for its
        // load would never return.
        cells.clear();
    }
    EXPECT_EQ(DeferredImage_Loaded::activeLoads(), 0);
    QTest::qWait(100); // the held loads' results arrive and are dropped
    EXPECT_EQ(delivered, 0);
}

// Quitting waits for a load that still reads the catalog, also one whose cell is gone.
TEST(DeferredImageLoaded, TheQuitPathWaitsForALoadStillRunning) {
    test::applicationWithMainWindow();
    const std::string jpeg = writeJpeg(test::makeTempDir("deferred-loaded"), "a.jpg", 90, 60);
    HeldLoads held(1);
    {
        DeferredImage_Loaded image(jpeg, cell(90));
        image.show();
        ASSERT_TRUE(waitFor([&] { return held.loads.load() == 1; }));
        EXPECT_FALSE(EditorSession::instance().waitForBackgroundWork(std::chrono::milliseconds(300)));
    }
    EXPECT_FALSE(EditorSession::instance().waitForBackgroundWork(std::chrono::milliseconds(300)));
    held.gate.open();
    EXPECT_TRUE(EditorSession::instance().waitForBackgroundWork(std::chrono::seconds(30)));
    EXPECT_EQ(DeferredImage_Loaded::activeLoads(), 0);
}
