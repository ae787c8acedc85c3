// The batch processor over images without edits (no film process, so no device): names of the
// written files, the chain each image goes through, stopping, failures and runs started back to back.
// Fixtures are written by the test; the files are read back and compared with what the chain's
// parts give for the same source.
#include "BatchTestSupport.h"

#include "BayerDngFixture.h"
#include "ImagingFixtures.h"
#include "app/Settings.h"
#include "imaging/ColorToneTransform.h"
#include "imaging/FileKinds.h"
#include "imaging/IccManager.h"
#include "imaging/IccTransform.h"
#include "imaging/ImageConversions.h"
#include "imaging/ImageGeometry.h"
#include "imaging/UniLoader.h"
#include "session/BatchProcessor.h"

#include "support/ConsoleCapture.h"
#include "imaging/DecodeBudget.h"
#include "imaging/ImageRoadMemory.h"
#include "support/PrivateMount.h"
#include "support/TestEnvironment.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <system_error>

#include <sys/mount.h>
#include <unistd.h>

using namespace lumivant;
namespace fs = std::filesystem;

namespace {

void runToEnd(BatchProcessor& batch, const BatchRequest& request) {
    batch.start(request);
    batch.waitForWorker();
}

int maxDifference(const cv::Mat& a, const cv::Mat& b) {
    if (a.size() != b.size() || a.type() != b.type()) {
        return 256;
    }
    cv::Mat difference;
    cv::absdiff(a, b, difference);
    double most = 0;
    cv::minMaxLoc(difference.reshape(1), nullptr, &most);
    return static_cast<int>(most);
}

// The parts of the chain one after another, for the same file and edit: what an image without
// edits must come out as (8-bit, as written).
cv::Mat chainOfParts(const std::string& path, EditSettings edit, bool prefer16) {
    const std::string chosenProfile = edit.source.icc_profile;
    cv::Mat image;
    {
        const auto loader = UniLoader::create(path, &edit, false, prefer16);
        loader->load();
        loader->decode();
        image = loader->image().clone();
    }
    if (edit.crop.enabled) {
        image = applyAllTransforms(image, edit.crop, true);
    }
    if (isRawFile(path)) {
        image = image.depth() == CV_16U ? imaging::adjustToneBGR16_LUT(image, edit.lum_raw.tone)
                                        : imaging::adjustToneBGR_LUT(image, edit.lum_raw.tone);
    }
    IccManager& icc = IccManager::instance();
    IccProfileHandle source = icc.findProfile(chosenProfile.empty() ? edit.source.icc_profile : chosenProfile);
    cv::Mat converted;
    EXPECT_TRUE(iccTransformParallel(image, source != nullptr ? source : icc.defaultProfile(), converted,
                                     icc.defaultProfile()));
    return toBGR8(toFloatRGBA(converted));
}

class BatchProcessorTest : public ::testing::Test {
protected:
    fs::path dir = test::makeTempDir("lumivant-batch");
};

TEST_F(BatchProcessorTest, OutputNamesFollowTheFormatAndAvoidTakenNames) {
    struct Case {
        std::string format;
        std::string extension;
    };
    for (const Case& c : {Case{"tiff", ".tiff"}, Case{"jpeg", ".jpg"}, Case{"", ".jpg"}, Case{"png", ".jpg"}}) {
        const BatchJob job{"/photos/a/IMG_0001.CR2", false, {}};
        EXPECT_EQ(BatchProcessor::outputPath(job, dir.string(), c.format), (dir / ("IMG_0001" + c.extension)).string())
            << c.format;
    }

    // Two sources of one stem from two folders, then a third once both names are taken.
    const fs::path destination = dir / "out";
    BatchProcessor batch;
    runToEnd(batch, test::requestOf({test::writePattern(dir / "a" / "IMG_0001.JPG", 1),
                                     test::writePattern(dir / "b" / "IMG_0001.png", 2)},
                                    destination, "jpeg"));
    EXPECT_EQ(test::filesIn(destination), (std::set<std::string>{"IMG_0001.jpg", "IMG_0001_1.jpg"}));
    EXPECT_EQ(BatchProcessor::outputPath(BatchJob{"/x/IMG_0001.CR2", false, {}}, destination.string(), "jpeg"),
              (destination / "IMG_0001_2.jpg").string());
    // A folder of that name counts as taken too.
    fs::create_directory(destination / "IMG_0001_2.jpg");
    EXPECT_EQ(BatchProcessor::outputPath(BatchJob{"/x/IMG_0001.CR2", false, {}}, destination.string(), "jpeg"),
              (destination / "IMG_0001_3.jpg").string());
}

TEST_F(BatchProcessorTest, AnImageWithoutEditsIsLoadedCroppedTonedForRawOnlyAndConverted) {
    const fs::path& fixtures = test::standardFixtures();
    const std::string dng = test::bayerDngFixture();
    EditSettings cropped;
    cropped.crop.enabled = true;
    cropped.crop.crop = CropParams{0.25, 0.25, 0.5, 0.5};
    EditSettings toned; // raw tone settings: applied to the raw file, ignored for raster files
    toned.lum_raw.tone.exposure.value = 40.0f;
    toned.lum_raw.tone.contrast.value = 20.0f;

    struct Case {
        const char* name;
        std::string path;
        EditSettings edit;
        bool prefer16;
    };
    const std::vector<Case> cases = {
        {"plain png, cropped", (fixtures / "plain.png").string(), cropped, false},
        {"Display P3 png, converted", (fixtures / "p3.png").string(), toned, false},
        {"16-bit P3 tiff kept at 16 bits", (fixtures / "p3_16.tif").string(), cropped, true},
        {"raw, toned, 8 bits", dng, toned, false},
        {"raw, toned and cropped, 16 bits", dng,
         [&] {
             EditSettings e = toned;
             e.crop = cropped.crop;
             return e;
         }(),
         true},
        {"plain png read as Display P3, as chosen", (fixtures / "plain.png").string(),
         [&] {
             EditSettings e;
             e.source.icc_profile = "Display P3";
             return e;
         }(),
         false},
    };
    const bool preference = Settings::instance().system.prefer16BitProcessing.get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings::instance().system.prefer16BitProcessing = c.prefer16;
        const fs::path destination = dir / "chain" / c.name;
        BatchRequest request = test::requestOf({c.path}, destination, "tiff");
        request.jobs[0].editSettings = c.edit;
        BatchProcessor batch;
        runToEnd(batch, request);
        EXPECT_EQ(batch.failedCount(), 0);
        const cv::Mat written = cv::imread((destination / (fs::path(c.path).stem().string() + ".tiff")).string());
        ASSERT_FALSE(written.empty());
        EXPECT_LE(maxDifference(written, chainOfParts(c.path, c.edit, c.prefer16)), 0);
    }
    Settings::instance().system.prefer16BitProcessing = preference;

    // What the parts are known to do, apart from them: a crop of an image in the working space is
    // its middle, pixel for pixel; the raster file ignores the raw tone; the raw file takes it.
    const cv::Mat plain = cv::imread((fixtures / "plain.png").string());
    const cv::Mat croppedPlain = cv::imread((dir / "chain" / cases[0].name / "plain.tiff").string());
    EXPECT_LE(maxDifference(croppedPlain, plain(cv::Rect(16, 12, 32, 24))), 0);
    BatchProcessor untoned;
    runToEnd(untoned, test::requestOf({fixtures / "p3.png", dng}, dir / "untoned", "tiff"));
    EXPECT_LE(maxDifference(cv::imread((dir / "untoned" / "p3.tiff").string()),
                            cv::imread((dir / "chain" / cases[1].name / "p3.tiff").string())),
              0);
    const cv::Scalar rawPlain = cv::mean(cv::imread((dir / "untoned" / "scene.tiff").string()));
    const cv::Scalar rawToned = cv::mean(cv::imread((dir / "chain" / cases[3].name / "scene.tiff").string()));
    EXPECT_GT(rawToned[1], rawPlain[1] + 10) << "the raw tone brightens";
    // The profile the edit chose, not the file's own, reads the pixels.
    const cv::Mat chosenP3 = cv::imread((dir / "chain" / cases[5].name / "plain.tiff").string());
    EXPECT_GT(maxDifference(chosenP3, chainOfParts((fixtures / "plain.png").string(), {}, false)), 3);
}

TEST_F(BatchProcessorTest, StoppingDuringTheThirdOfTenImagesWritesThreeAndLeavesTheIndexAtTwo) {
    std::vector<fs::path> files;
    for (int i = 0; i < 10; ++i) {
        files.push_back(test::writePattern(dir / "in" / fmt::format("f{}.png", i), i, 16, 12));
    }
    test::WatchedBatch batch;
    batch.before = [&batch](int call) {
        if (call == 2) {
            batch.requestStop(); // the click lands while image 3 is worked on
        }
    };
    runToEnd(batch, test::requestOf(files, dir / "out"));
    EXPECT_TRUE(batch.isStopped());
    EXPECT_FALSE(batch.isFinished());
    EXPECT_EQ(batch.currentIndex(), 2);
    EXPECT_EQ(test::filesIn(dir / "out"), (std::set<std::string>{"f0.tiff", "f1.tiff", "f2.tiff"}));

    // A request without images ends at once, as finished.
    runToEnd(batch, BatchRequest{});
    EXPECT_TRUE(batch.isFinished());
    EXPECT_FALSE(batch.isStopped());
    EXPECT_EQ(batch.currentIndex(), 0);
    EXPECT_EQ(batch.jobCount(), 0);
}

TEST_F(BatchProcessorTest, ImagesThatCannotBeWrittenAreLoggedCountedAndTheRunGoesOn) {
    // Five sources: one deleted after it was chosen, one a text file named .jpg.
    const fs::path gone = test::writePattern(dir / "in" / "gone.png", 1);
    const fs::path text = dir / "in" / "notes.jpg";
    std::ofstream(text) << "not an image";
    BatchRequest request =
        test::requestOf({test::writePattern(dir / "in" / "a.png", 2), gone, text,
                         test::writePattern(dir / "in" / "b.png", 3), test::writePattern(dir / "in" / "c.png", 4)},
                        dir / "out");
    fs::remove(gone);
    BatchProcessor batch;
    test::ConsoleCapture console;
    runToEnd(batch, request);
    EXPECT_TRUE(batch.isFinished());
    EXPECT_EQ(batch.failedCount(), 2);
    EXPECT_EQ(test::filesIn(dir / "out"), (std::set<std::string>{"a.tiff", "b.tiff", "c.tiff"}));
    for (const fs::path& bad : {gone, text}) {
        EXPECT_NE(console.text().find("*ERROR* [Thumbuilder] Batch Process error " + bad.string()), std::string::npos)
            << console.text();
    }
    // The user is told which files and why, not only the log.
    const std::vector<BatchFailure> failures = batch.failures();
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].path, gone.string());
    EXPECT_EQ(failures[1].path, text.string());
    for (const BatchFailure& failure : failures) {
        EXPECT_EQ(failure.reason.rfind("the image could not be read: ", 0), 0u) << failure.reason;
    }

    // The destination replaced by a file after the first image: every later write fails, logged by
    // the image writer, and is counted.
    const fs::path destination = dir / "replaced";
    test::WatchedBatch replacing;
    replacing.before = [&](int call) {
        if (call == 1) {
            fs::remove_all(destination);
            std::ofstream(destination) << "a file now";
        }
    };
    runToEnd(replacing,
             test::requestOf({dir / "in" / "a.png", dir / "in" / "b.png", dir / "in" / "c.png"}, destination));
    EXPECT_TRUE(replacing.isFinished());
    EXPECT_EQ(replacing.failedCount(), 2);
    EXPECT_TRUE(fs::is_regular_file(destination));
    EXPECT_NE(console.text().find("save_image: Exception:"), std::string::npos);
    EXPECT_EQ(batchFailureSummary(replacing.failures()),
              "b.png, c.png: the folder " + destination.string() + " is not a folder");
}

// An image that would take more memory on the export's road than the process can still be given
// fails its job with the reason, before it is decoded; the run goes on with the next, which fits.
TEST_F(BatchProcessorTest, AnImageBeyondTheMemoryLeftFailsItsJobAndTheRunGoesOn) {
    const fs::path small = dir / "in" / "small.png";
    const fs::path large = dir / "in" / "large.png";
    fs::create_directories(small.parent_path());
    ASSERT_TRUE(cv::imwrite(small.string(), cv::Mat(48, 64, CV_8UC3, cv::Scalar(10, 120, 200))));
    ASSERT_TRUE(cv::imwrite(large.string(), cv::Mat(1000, 1000, CV_8UC3, cv::Scalar(10, 120, 200))));
    ImageMemoryBudget::process().setFigures([] { return imageRoadBytes({500, 500, 2, ImageRoad::exportFile}); },
                                            [] { return std::uint64_t{0}; }, 0);
    struct Restore {
        ~Restore() {
            ImageMemoryBudget::process().setFigures(&memoryTheProcessCanHave, &residentBytes, kProcessPeakWithoutImages);
        }
    } restore;
    BatchProcessor batch;
    test::ConsoleCapture console;
    runToEnd(batch, test::requestOf({large, small}, dir / "out"));
    EXPECT_EQ(batch.failedCount(), 1);
    EXPECT_EQ(test::filesIn(dir / "out"), (std::set<std::string>{"small.tiff"}));
    const std::vector<BatchFailure> failures = batch.failures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].path, large.string());
    EXPECT_EQ(failures[0].reason.rfind("Not enough memory for this image: 1000 x 1000 pixels", 0), 0u) << failures[0].reason;
}

// The child's part: exports the images into its own view of `out`, made a read-only mount; the
// count of failures and what the user reads of them.
std::string exportIntoTheChildsReadOnlyMount(const std::vector<fs::path>& files, const fs::path& out) {
    if (const std::string refused = test::privateMountRefusal(); !refused.empty())
        return "(no private mount: " + refused + ")";
    if (::mount(nullptr, out.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        return "(no read-only mount: " + std::system_category().message(errno) + ")";
    BatchProcessor batch;
    runToEnd(batch, test::requestOf(files, out));
    return std::to_string(batch.failedCount()) + "\n" + batchFailureSummary(batch.failures());
}

// A destination the file system refuses to write (a read-only mount in the test's child, which has
// a mount of its own; the test runs as root, whom a folder's mode does not stop): each image is
// named with the system's reason.
TEST_F(BatchProcessorTest, AFolderThatCannotBeWrittenIsNamedWithTheSystemsReason) {
    if (test::isChildRole()) {
        const fs::path in = test::childValue("in");
        test::tellParent(exportIntoTheChildsReadOnlyMount({in / "a.png", in / "b.png"}, test::childValue("out")));
        return;
    }
    std::vector<fs::path> files;
    for (const char* name : {"a.png", "b.png"}) {
        files.push_back(test::writePattern(dir / "in" / name, 1));
    }
    const fs::path out = dir / "out";
    fs::create_directories(out);
    const std::string told =
        test::childRoleWithPrivateMountOf(out, {{"in", (dir / "in").string()}, {"out", out.string()}});
    EXPECT_EQ(told,
              "2\na.png, b.png: the folder " + out.string() + " cannot be written: Read-only file system");
    EXPECT_TRUE(test::filesIn(out).empty());
}

// What the user reads of the failures: names grouped by reason, a few per reason, the rest counted.
TEST(BatchFailureSummary, GroupsNamesByReasonAndCountsTheRest) {
    const auto failures = [](std::initializer_list<std::pair<const char*, const char*>> list) {
        std::vector<BatchFailure> made;
        for (const auto& [name, reason] : list) made.push_back({std::string("/in/") + name, reason});
        return made;
    };
    const struct {
        std::vector<BatchFailure> failures;
        std::string summary;
    } cases[] = {
        {{}, ""},
        {failures({{"a.jpg", "r"}}), "a.jpg: r"},
        {failures({{"a.jpg", "r"}, {"b.jpg", "s"}, {"c.jpg", "r"}}), "a.jpg, c.jpg: r\nb.jpg: s"},
        {failures({{"a.jpg", "r"}, {"b.jpg", "r"}, {"c.jpg", "r"}, {"d.jpg", "r"}, {"e.jpg", "r"}}),
         "a.jpg, b.jpg, c.jpg and 2 more: r"},
        {failures({{"a.jpg", "r"}, {"b.jpg", "s"}, {"c.jpg", "t"}, {"d.jpg", "u"}}),
         "a.jpg: r\nb.jpg: s\nc.jpg: t\nand 1 image for other reasons"},
        {failures({{"a.jpg", "r"}, {"b.jpg", "s"}, {"c.jpg", "t"}, {"d.jpg", "u"}, {"e.jpg", "v"}, {"f.jpg", "v"}}),
         "a.jpg: r\nb.jpg: s\nc.jpg: t\nand 3 images for other reasons"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(batchFailureSummary(c.failures), c.summary);
    }
}

TEST_F(BatchProcessorTest, RunsStartedBackToBackWriteEachFileOnce) {
    std::vector<fs::path> files;
    for (int i = 0; i < 6; ++i) {
        files.push_back(test::writePattern(dir / "in" / fmt::format("f{}.png", i), i, 16, 12));
    }
    BatchProcessor batch;
    batch.start(test::requestOf(files, dir / "first"));
    batch.start(test::requestOf({files[0], files[1]}, dir / "second"));
    batch.waitForWorker();
    EXPECT_EQ(batch.jobCount(), 2);
    EXPECT_TRUE(batch.isFinished());
    EXPECT_EQ(test::filesIn(dir / "first").size(), 6u);
    EXPECT_EQ(test::filesIn(dir / "second"), (std::set<std::string>{"f0.tiff", "f1.tiff"}));
}

} // namespace
