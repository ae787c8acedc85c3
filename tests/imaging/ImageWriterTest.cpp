/*
 * Runs save_image on real files and checks what stays on the disk: the pixels, the names in the
 * folder, the content of an older file and the logged lines. Each test asks makeTempDir for its
 * own folder, so a listing by namesIn shows the target together with anything a write left behind.
 * readBack decodes through the project's reader, while contents compares raw bytes where the old
 * file has to survive. Tests of failures run the call inside captureStdout, because save_image
 * reports the reason on standard output and returns just false.
 */
#include "imaging/ImageWriter.h"
#include "imaging/RasterRead.h"

#include "ImagingFixtures.h"
#include "support/TestEnvironment.h"

#include <opencv2/core.hpp>


#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace lumivant {
namespace {

namespace fs = std::filesystem;
using test::captureStdout;

// cv::Mat takes rows first, so this picture is 40 wide and 30 high, which the tests compare as
// cv::Size(40, 30).
cv::Mat workingImage() {
    return cv::Mat(30, 40, CV_32FC4, cv::Scalar(1.0, 0.5, 0.0, 1.0)); // orange
}

// A file that cannot be opened gives an empty string, the same as an empty file, so callers
// compare with text that is not empty.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The written file read back as 8-bit BGR (empty when it does not read): the readers' own pixels
// are tested against stored files.
cv::Mat readBack(const fs::path& path) {
    const auto read = readRasterImage(path.string(), false, false);
    return read ? read->bgr : cv::Mat();
}

std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order; sorting makes the list comparable with a literal
    // one.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SaveImage, WritesJpegAndTiffByExtensionCreatingFolders) {
    // Neither "new" nor "folder" exists yet, so the first save has to create both levels.
    const auto dir = test::makeTempDir("lumivant-save") / "new" / "folder";
    ASSERT_TRUE(save_image(workingImage(), (dir / "a.jpg").string()));
    ASSERT_TRUE(save_image(workingImage(), (dir / "a.tiff").string()));
    const cv::Mat tiff = readBack(dir / "a.tiff");
    // The empty Mat of a failed read has type CV_8UC1, so this assertion ends the test before at<>
    // would read a pixel that is not there.
    ASSERT_EQ(tiff.type(), CV_8UC3);
    // The float picture is in RGB order and the file is read as BGR: blue 0.0 gives 0, green 0.5 *
    // 255 = 127.5 rounds to 128, red 1.0 gives 255.
    EXPECT_EQ(tiff.at<cv::Vec3b>(5, 5), cv::Vec3b(0, 128, 255));
    const cv::Mat jpeg = readBack(dir / "a.jpg");
    // JPEG is lossy, so the size is compared and not the exact pixels.
    EXPECT_EQ(jpeg.size(), cv::Size(40, 30));
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"a.jpg", "a.tiff"})) << "no temporary file is left";
    struct stat info{};
    ASSERT_EQ(::stat((dir / "a.jpg").c_str(), &info), 0);
    // Just the owner's read bit is required; the bits for group and others may differ with the
    // umask.
    EXPECT_NE(info.st_mode & S_IRUSR, 0u);
}

TEST(SaveImage, RawTargetGoesToJpegBesideAndNeverTouchesTheOriginal) {
    const auto dir = test::makeTempDir("lumivant-save-raw") / "out";
    fs::create_directories(dir);
    {
        // The inner scope closes the stream, so the bytes are in the file before save_image runs.
        std::ofstream raw(dir / "a.NEF", std::ios::binary);
        raw << "camera original";
    }
    ASSERT_TRUE(save_image(workingImage(), (dir / "a.NEF").string()));
    EXPECT_EQ(contents(dir / "a.NEF"), "camera original");
    EXPECT_EQ(readBack(dir / "a.jpg").size(), cv::Size(40, 30));
    // Byte order puts capitals first, so "a.NEF" sorts before "a.jpg".
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"a.NEF", "a.jpg"}));
}

TEST(SaveImage, WritesEveryNameTheFileSystemAccepts) {
    const auto dir = test::makeTempDir("lumivant-save-long");
    std::string cjk75;
    for (int i = 0; i < 75; ++i)
        cjk75 += "\u5199"; // three bytes in UTF-8
    std::string cjk83;
    for (int i = 0; i < 83; ++i)
        cjk83 += "\u771f";
    // The two CJK names take 75 * 3 + 4 = 229 and 83 * 3 + 4 = 253 bytes. A temporary name that
    // added a dot, ".tmp" and a process id to the 250-byte name would already pass the limit of
    // 255, so long targets also test how the temporary is named.
    const std::vector<std::string> names{std::string(246, 'a') + ".jpg",  // 250 bytes
                                         std::string(250, 'b') + ".tiff", // 255 bytes, the longest name
                                         cjk75 + ".jpg", cjk83 + ".jpg"};
    for (const std::string& name : names) {
        SCOPED_TRACE(std::to_string(name.size()) + " bytes");
        ASSERT_LE(name.size(), 255u);
        bool saved = false;
        // The log is captured to be shown with the failed expectation, since the return value
        // carries no reason.
        const std::string log = captureStdout([&] { saved = save_image(workingImage(), (dir / name).string()); });
        EXPECT_TRUE(saved) << log;
        EXPECT_EQ(readBack(dir / name).size(), cv::Size(40, 30));
    }
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(dir), expected) << "no temporary file is left";
}

TEST(SaveImage, ReplacesAnExistingTarget) {
    const auto dir = test::makeTempDir("lumivant-save-replace");
    const auto target = dir / "b.tiff";
    // The first picture is 4 x 4 and the second 40 x 30, so the size read back tells which of the
    // two writes the file holds.
    ASSERT_TRUE(save_image(cv::Mat(4, 4, CV_32FC4, cv::Scalar(0, 0, 0, 1)), target.string()));
    ASSERT_TRUE(save_image(workingImage(), target.string()));
    EXPECT_EQ(readBack(target).size(), cv::Size(40, 30));
}

TEST(SaveImage, FailedWriteKeepsOldFile) {
    const auto dir = test::makeTempDir("lumivant-save-fail");
    const auto target = dir / "c.unknownext";
    {
        std::ofstream old(target);
        old << "previous";
    }
    // Starts as true so that the expectation below fails unless save_image really returned false.
    bool written = true;
    const auto out = captureStdout([&] { written = save_image(workingImage(), target.string()); });
    EXPECT_FALSE(written);
    EXPECT_EQ(contents(target), "previous");
    EXPECT_NE(out.find("*ERROR* [Image Proc] save_image: "), std::string::npos) << out;
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"c.unknownext"});
}

// A picture encoded whole that cannot take the target's name (a folder has it) is a failure with
// the reason, and leaves no temporary behind.
TEST(SaveImage, APictureThatCannotTakeTheNameIsAFailure) {
    const auto dir = test::makeTempDir("lumivant-save-taken");
    for (const char* name : {"taken.jpg", "taken.tiff"}) {
        SCOPED_TRACE(name);
        // The folder inside keeps the target from being empty, so a plain remove cannot clear the
        // name either; it is looked for again after the write.
        fs::create_directories(dir / name / "inside");
        bool written = true;
        const auto out = captureStdout([&] { written = save_image(workingImage(), (dir / name).string()); });
        EXPECT_FALSE(written);
        EXPECT_NE(out.find("*ERROR* [Image Proc] save_image: the written file could not be kept: " + (dir / name).string()),
                  std::string::npos)
            << out;
        EXPECT_TRUE(fs::is_directory(dir / name / "inside"));
    }
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"taken.jpg", "taken.tiff"})) << "a temporary was left";
}

TEST(SaveImage, RefusesOtherTypesAndEmptyImages) {
    const auto dir = test::makeTempDir("lumivant-save-type");
    const std::string path = (dir / "x.jpg").string();
    bool written = true;
    // The picture has 4 x 4 pixels, yet two lines are expected: the one about its type, then the
    // one about an empty image.
    const auto out = captureStdout([&] { written = save_image(cv::Mat(4, 4, CV_16UC3), path); });
    EXPECT_FALSE(written);
    const auto first = out.find("*ERROR* [Image Proc] save_image: Input image is neither CV_32FC4 nor CV_8UC3 \n");
    const auto second = out.find("*ERROR* [Image Proc] save_image: Cannot save an empty image: " + path + " \n");
    EXPECT_NE(first, std::string::npos) << out;
    EXPECT_NE(second, std::string::npos) << out;
    // An absent second line would be npos, the largest value, and pass this comparison, so both
    // are checked against npos first.
    EXPECT_LT(first, second);
    EXPECT_FALSE(save_image(cv::Mat(), path));
    EXPECT_FALSE(fs::exists(path));
}

TEST(SaveImage, EightBitBgrIsWrittenAsItIs) {
    const auto dir = test::makeTempDir("lumivant-save-bgr8");
    cv::Mat bgr(7, 13, CV_8UC3);
    // The fixed seed gives the same noise on every run. The upper bound is exclusive, so values
    // span 0 to 255.
    cv::RNG(5).fill(bgr, cv::RNG::UNIFORM, 0, 256);
    const auto target = dir / "e.tiff";
    ASSERT_TRUE(save_image(bgr, target.string()));
    const cv::Mat read = readBack(target);
    ASSERT_EQ(read.type(), CV_8UC3);
    // The largest difference of any channel must be zero, which a lossless TIFF allows. cv::norm
    // throws on unlike types, hence the assertion before it.
    EXPECT_EQ(cv::norm(read, bgr, cv::NORM_INF), 0.0);
}

TEST(SaveImage, UnwritableFolderIsLoggedNotThrown) {
    const auto dir = test::makeTempDir("lumivant-save-blocked");
    { std::ofstream file(dir / "file"); }
    // "file" is a regular file, so no folder can be made below it whatever the permissions are,
    // and the test also holds when run as root.
    bool written = true;
    const auto out = captureStdout(
        [&] { EXPECT_NO_THROW(written = save_image(workingImage(), (dir / "file" / "sub" / "d.jpg").string())); });
    EXPECT_FALSE(written);
    EXPECT_NE(out.find("save_image: Exception: "), std::string::npos) << out;
}

} // namespace
} // namespace lumivant
