#include "imaging/PreviewImage.h"

#include "BayerDngFixture.h"
#include "ImagingFixtures.h"
#include "PreviewImageTestSupport.h"
#include "imaging/ColorToneTransform.h"
#include "state/EditSettings.h"
#include "support/ConsoleCapture.h"
#include "support/TestEnvironment.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace lumivant {
namespace {

namespace fs = std::filesystem;

// Generated once per process: a 4000 × 3000 JPEG, a 600 × 400 PNG and two one-pixel strips.
const fs::path& previewFixtures() {
    // A function-local static runs this lambda on the first call only, so the slow 4000 × 3000
    // encode happens once. The tests share the folder, so none may change a file in it.
    static const fs::path dir = [] {
        const fs::path folder = test::makeTempDir("lumivant-preview");
        cv::imwrite((folder / "large.jpg").string(), test::makeGradient(4000, 3000, CV_8U));
        cv::imwrite((folder / "small.png").string(), test::makeGradient(600, 400, CV_8U));
        cv::imwrite((folder / "row.png").string(), test::makeGradient(10000, 1, CV_8U));
        cv::imwrite((folder / "column.png").string(), test::makeGradient(1, 10000, CV_8U));
        // Exif that gives a size, but no pixels the raw library can decode.
        test::writeExifSidecar(folder / "undecodable.nef", 640, 480, true);
        return folder;
    }();
    return dir;
}

std::string fixture(const char* name) { return (previewFixtures() / name).string(); }

struct Load {
    PreviewImage preview;
    std::string output;
};

// The box is square, with `box` as both sides. The text is taken while the capture is still alive,
// and `edit` as null leaves the loader to look for a stored edit.
Load load(const std::string& path, int box, bool cover = false, const EditSettings* edit = nullptr) {
    const test::ConsoleCapture console;
    Load result;
    result.preview = loadPreviewImage(path, box, box, cover, edit);
    result.output = console.text();
    return result;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t countOf(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
        ++count;
    }
    return count;
}

using test::samePixels;

// The two raw exposures are set apart so that a test can tell which of them reaches the pixels;
// everything else keeps its default.
EditSettings editWithRawExposure(float lumExposure, float appleExposure) {
    EditSettings edit;
    edit.lum_raw.tone.exposure.value = lumExposure;
    edit.apple_raw.tone.exposure.value = appleExposure;
    return edit;
}

// Counts the stored-edit lookups and answers with `stored` for every path.
class CountingLookup {
public:
    // The callback holds `this`, so the object must stay where it was built for as long as the
    // lookup is installed. It locks because the worker test calls it from several threads.
    explicit CountingLookup(std::optional<EditSettings> stored = std::nullopt)
        : scope_([this, stored](const std::string& path) {
              std::lock_guard lock(mutex_);
              paths_.push_back(path);
              return stored;
          }) {}
    // Returns a copy made under the lock, so the caller can read it while lookups go on.
    std::vector<std::string> paths() const {
        std::lock_guard lock(mutex_);
        return paths_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> paths_;
    // Declared last on purpose: it is built after the mutex and the list its callback uses, and
    // destroyed before them.
    test::ScopedStoredEditLookup scope_;
};

TEST(PreviewImage, FitsOrCoversTheBox) {
    struct Case {
        const char* file;
        int boxWidth, boxHeight;
        bool cover;
        cv::Size preview;
        int width, height;
    };
    // A fitted preview takes the smaller ratio: 400 × 100 from 4000 × 3000 gives min(0.1, 0.033),
    // hence 133 × 100. A covering one has exactly the size of the box. The last two numbers are
    // the source's size, not the preview's.
    const Case cases[] = {
        {"large.jpg", 800, 800, false, {800, 600}, 4000, 3000},
        {"large.jpg", 800, 800, true, {800, 800}, 4000, 3000},
        {"large.jpg", 400, 100, false, {133, 100}, 4000, 3000}, // the smaller ratio wins
        {"large.jpg", 300, 500, true, {300, 500}, 4000, 3000},
        {"small.png", 800, 800, false, {800, 533}, 600, 400}, // enlarged by 4/3
        {"row.png", 800, 800, false, {800, 1}, 10000, 1},     // never rounds to no pixel
        {"column.png", 800, 800, false, {1, 800}, 1, 10000},
    };
    // Installed so that the null edit below finds nothing stored; its record is not checked here.
    CountingLookup lookup;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " into " + std::to_string(c.boxWidth) + "x" + std::to_string(c.boxHeight) +
                     (c.cover ? " cover" : ""));
        const test::ConsoleCapture console;
        const PreviewImage preview = loadPreviewImage(fixture(c.file), c.boxWidth, c.boxHeight, c.cover, nullptr);
        const std::string output = console.text();
        ASSERT_EQ(preview.image.type(), CV_8UC3);
        EXPECT_EQ(preview.image.size(), c.preview);
        EXPECT_EQ(preview.width, c.width);
        EXPECT_EQ(preview.height, c.height);
        EXPECT_FALSE(preview.loadFailed);
        EXPECT_FALSE(preview.fileMissing);
        EXPECT_EQ(countOf(output, "[Thumbuilder]"), 0u) << output;
        // Covering previews are left out, since one that fills a box of other proportions need not
        // hold the whole picture, and its means could differ.
        if (!c.cover) {
            // The whole picture, in BGR order: the channel means of the file survive the scaling.
            const cv::Scalar expected = cv::mean(cv::imread(fixture(c.file), cv::IMREAD_COLOR));
            const cv::Scalar actual = cv::mean(preview.image);
            for (int channel = 0; channel < 3; ++channel) {
                EXPECT_NEAR(actual[channel], expected[channel], 3.0) << "channel " << channel;
            }
        }
    }
}

TEST(PreviewImage, AMissingFileIsFlaggedWithoutALoader) {
    CountingLookup lookup;
    const std::string path = (previewFixtures() / "gone.jpg").string();
    const Load result = load(path, 800);
    EXPECT_TRUE(result.preview.image.empty());
    EXPECT_TRUE(result.preview.fileMissing);
    EXPECT_TRUE(result.preview.loadFailed);
    EXPECT_EQ(result.preview.width, 0);
    // The space after the path makes the match end there, so a longer path with the same beginning
    // would not count.
    EXPECT_EQ(countOf(result.output, "WARNING [Thumbuilder] File does not exist: " + path + " "), 1u) << result.output;
    EXPECT_TRUE(lookup.paths().empty());
}

TEST(PreviewImage, APathTheFileSystemCannotTestIsAFailedLoad) {
    const fs::path dir = test::makeTempDir("lumivant-preview-bad-path");
    // Each link points to the other, so resolving a path through either ends in an error instead
    // of "not found". The 300-character name below does the same by exceeding the usual 255-byte
    // limit for a name.
    fs::create_symlink(dir / "loop_b", dir / "loop_a");
    fs::create_symlink(dir / "loop_a", dir / "loop_b");
    for (const fs::path& path : {dir / std::string(300, 'n') / "a.jpg", dir / "loop_a" / "a.jpg"}) {
        SCOPED_TRACE(path.string().substr(0, 120));
        Load result;
        EXPECT_NO_THROW(result = load(path.string(), 800));
        EXPECT_TRUE(result.preview.image.empty());
        EXPECT_TRUE(result.preview.loadFailed);
        EXPECT_FALSE(result.preview.fileMissing);
        // Together the two counts prove that the failed-load warning is the only tagged line, with
        // no missing-file warning beside it.
        EXPECT_EQ(countOf(result.output, "[Thumbuilder]"), 1u) << result.output;
        EXPECT_EQ(countOf(result.output, "WARNING [Thumbuilder] Failed to load image for preview: " + path.string()),
                  1u);
    }
}

TEST(PreviewImage, AFileOfUnknownSizeGivesAnEmptyUnflaggedResult) {
    const fs::path dir = test::makeTempDir("lumivant-preview-unknown");
    const fs::path path = dir / "words.jpg";
    std::ofstream(path) << "no image here";
    const Load result = load(path.string(), 800);
    // An empty image is the only sign here: neither flag is set and nothing is logged, so callers
    // must test the image as well as the flags.
    EXPECT_TRUE(result.preview.image.empty());
    EXPECT_FALSE(result.preview.loadFailed);
    EXPECT_FALSE(result.preview.fileMissing);
    EXPECT_EQ(countOf(result.output, "[Thumbuilder]"), 0u) << result.output;
}

TEST(PreviewImage, AnUndecodableRawIsAFailedLoadWithOrWithoutAnEdit) {
    const EditSettings brighter = editWithRawExposure(50, 0);
    // The cast gives both list elements one type; a bare nullptr would stop the loop's list from
    // being deduced.
    for (const EditSettings* edit : {static_cast<const EditSettings*>(nullptr), &brighter}) {
        SCOPED_TRACE(edit != nullptr ? "with an edit" : "without an edit");
        CountingLookup lookup(brighter);
        const Load result = load(fixture("undecodable.nef"), 800, false, edit);
        EXPECT_TRUE(result.preview.image.empty());
        EXPECT_TRUE(result.preview.loadFailed);
        EXPECT_FALSE(result.preview.fileMissing);
        // The size comes from the Exif data, so it is reported even though the pixels could not be
        // decoded.
        EXPECT_EQ(result.preview.width, 640);
        EXPECT_EQ(result.preview.height, 480);
        EXPECT_EQ(countOf(result.output, "WARNING [Thumbuilder] Failed to load image for preview: " +
                                             fixture("undecodable.nef") + " "),
                  1u)
            << result.output;
    }
}

// The raw preview shows the raw tone of the edit it is given or finds stored; a 256 box keeps the
// 256 × 192 DNG at its size, so the tone is compared pixel for pixel.
TEST(PreviewImage, RawFilesShowTheToneOfTheirEdit) {
    const std::string dng = test::bayerDngFixture();
    const EditSettings brighter = editWithRawExposure(50, 0);
    const EditSettings neutral = editWithRawExposure(0, 0);
    const EditSettings otherDecoder = editWithRawExposure(0, 50); // only the platform decoder's tone

    CountingLookup noStoredEdit;
    const cv::Mat plain = load(dng, 256).preview.image;
    ASSERT_EQ(plain.size(), cv::Size(256, 192));
    ASSERT_EQ(noStoredEdit.paths(), std::vector<std::string>{dng});

    const cv::Mat toned = load(dng, 256, false, &brighter).preview.image;
    EXPECT_TRUE(samePixels(toned, imaging::adjustToneBGR_LUT(plain, brighter.lum_raw.tone)));
    // Guards the comparison above, which would also pass if the tone changed nothing.
    EXPECT_GT(cv::mean(toned)[1], cv::mean(plain)[1] + 5);
    EXPECT_TRUE(samePixels(load(dng, 256, false, &neutral).preview.image, plain));
    EXPECT_TRUE(samePixels(load(dng, 256, false, &otherDecoder).preview.image, plain));
    // Given edits never consult the stored ones.
    EXPECT_EQ(noStoredEdit.paths().size(), 1u);

    // Installed while the first lookup is still in scope; the later one must answer, and it is
    // also removed first.
    CountingLookup storedBrighter(brighter);
    EXPECT_TRUE(samePixels(load(dng, 256).preview.image, toned));
    EXPECT_EQ(storedBrighter.paths(), std::vector<std::string>{dng});
    // A neutral edit that is passed in still wins over the brighter stored one.
    EXPECT_TRUE(samePixels(load(dng, 256, false, &neutral).preview.image, plain));
    EXPECT_EQ(storedBrighter.paths().size(), 1u);
}

TEST(PreviewImage, RasterFilesIgnoreTheRawTone) {
    const EditSettings brighter = editWithRawExposure(50, 50);
    const std::string jpeg = (test::standardFixtures() / "plain.jpg").string();
    CountingLookup storedBrighter(brighter);
    const cv::Mat stored = load(jpeg, 64).preview.image;
    const cv::Mat given = load(jpeg, 64, false, &brighter).preview.image;
    ASSERT_EQ(stored.size(), cv::Size(64, 48));
    EXPECT_TRUE(samePixels(stored, given));
    EXPECT_TRUE(samePixels(given, cv::imread(jpeg, cv::IMREAD_COLOR)));
    // The one lookup belongs to the load without an edit: a raster file asks for the stored edit
    // too, but its pixels do not change.
    EXPECT_EQ(storedBrighter.paths().size(), 1u);
}

TEST(PreviewImage, TheCallersEditIsNeverWritten) {
    CountingLookup lookup;
    EditSettings edit = editWithRawExposure(20, 0);
    // A marker value: a loader that wrote a profile name into the caller's edit would replace it.
    edit.source.icc_profile = "untouched";
    const EditSettings before = edit;
    load((test::standardFixtures() / "p3.jpg").string(), 64, false, &edit);
    EXPECT_EQ(edit.source.icc_profile, before.source.icc_profile);
    EXPECT_EQ(edit.lum_raw, before.lum_raw);
}

TEST(PreviewImage, EightWorkersAtOnceGiveTheSamePreviews) {
    const std::string dng = test::bayerDngFixture();
    const EditSettings brighter = editWithRawExposure(50, 0);
    CountingLookup storedBrighter(brighter);
    const cv::Mat expected = load(dng, 128).preview.image;
    ASSERT_FALSE(expected.empty());
    std::atomic<int> different{0};
    std::vector<std::thread> workers;
    // The file descriptor, not std::cout's buffer: the loaders' stopwatch lines come from all threads.
    testing::internal::CaptureStdout();
    for (int i = 0; i < 8; ++i) {
        workers.emplace_back([&] {
            // Calls the loader directly, because load() would set up a console capture in every
            // thread. Mismatches go into an atomic counter that is checked after the joins.
            if (!samePixels(loadPreviewImage(dng, 128, 128, false, nullptr).image, expected)) {
                ++different;
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(different.load(), 0);
    // One lookup for the expected image plus one for each of the eight workers.
    EXPECT_EQ(storedBrighter.paths().size(), 9u);
}

} // namespace
} // namespace lumivant
