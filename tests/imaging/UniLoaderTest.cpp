/*
 * Runs image loaders on fixture files and on small images written on the spot, then checks what
 * each run leaves behind: the pixels, the profile name, the error or warning held by the loader,
 * and the text printed to stdout. A loader gets a pointer to an EditSettings when it is made and
 * writes the profile name there, so the tests read results from both objects. Loading comes first,
 * decoding second, the image last. Log checks wrap the run in captureStdout and search the
 * captured text. The last test covers the Stopwatch lines that such a run prints.
 */
#include "imaging/UniLoader.h"
#include "imaging/Stopwatch.h"
#include "imaging/UniLoader_LibRaw.h"
#include "imaging/UniLoader_MacosApi.h"
#include "imaging/UniLoader_Raster.h"

#include "ImagingFixtures.h"
#include "imaging/IccManager.h"
#include "imaging/IccTransform.h"
#include "state/EditSettings.h"
#include "support/TestEnvironment.h"

#include <exiv2/exiv2.hpp>
#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace lumivant {
namespace {

using test::captureStdout;
using test::iccDescription;
using test::standardFixtures;

// Many callers pass a loader that dies at the end of the calling statement. The returned cv::Mat
// is reference counted, so the pixels outlive it.
cv::Mat runLoader(UniLoader& loader) {
    loader.load();
    loader.decode();
    return loader.image();
}

TEST(UniLoader, FactoryPicksLoaderByFileKind) {
    EditSettings edit;
    auto png = UniLoader::create("a.png", &edit, true, false);
    ASSERT_NE(png, nullptr);
    EXPECT_NE(dynamic_cast<UniLoader_Raster*>(png.get()), nullptr);
    EXPECT_FALSE(png->isReduced());
    auto bmp = UniLoader::create("scan.bmp", &edit, false, false);
    // A dynamic_cast of a null pointer gives null, so this check also fails when the factory
    // returns nothing.
    EXPECT_NE(dynamic_cast<UniLoader_Raster*>(bmp.get()), nullptr);
    for (const char* raw : {"a.nef", "b.CR3", "c.dng"}) {
        auto loader = UniLoader::create(raw, &edit, true, false);
        EXPECT_NE(dynamic_cast<UniLoader_LibRaw*>(loader.get()), nullptr) << raw;
    }
}

TEST(UniLoader, RasterLoaderReadsPixelsAndNamesDefaultProfile) {
    EditSettings edit;
    // Starts from a wrong name, so the check below passes only if the loader overwrites it.
    edit.source.icc_profile = "something else";
    auto loader = UniLoader::create((standardFixtures() / "plain.jpg").string(), &edit, false, false);
    const cv::Mat image = runLoader(*loader);
    EXPECT_EQ(image.type(), CV_8UC3);
    EXPECT_EQ(image.size(), cv::Size(64, 48));
    EXPECT_EQ(edit.source.icc_profile, "sRGB IEC61966-2.1");

    // Compares the data pointers, not the samples: a second call that made an equal copy would
    // fail.
    const cv::Mat again = loader->image();
    EXPECT_EQ(again.data, image.data) << "image() shares the loader's pixels";
}

TEST(UniLoader, RasterLoaderNamesEmbeddedProfile) {
    for (const char* name : {"p3.png", "p3.jpg", "p3_16.tif"}) {
        SCOPED_TRACE(name);
        EditSettings edit;
        auto loader = UniLoader::create((standardFixtures() / name).string(), &edit, false, true);
        EXPECT_FALSE(runLoader(*loader).empty());
        EXPECT_EQ(edit.source.icc_profile, "Display P3");
    }
}

// The sRGB transfer curve for a linear value from 0 to 1: a straight line near black, a power
// curve above it. The end points stay put: 0 gives 0, and 1 gives 1.055 - 0.055 = 1.
double srgbEncode(double linear) {
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

// A grey file with a grey profile (gamma 2.2): its pixels arrive in the working space, worked out
// here as the sRGB encoding of the profile's luminance, and the edit names the working space.
// Nothing on the way (loader, then the band transform the renderer runs) logs a failure.
TEST(UniLoader, GreyProfileConvertsGreyPixelsIntoTheWorkingSpace) {
    Exiv2::XmpParser::initialize();
    const auto dir = test::makeTempDir("lumivant-grey-profile");
    const std::vector<int> levels{0, 30, 64, 128, 200, 255};
    // Six flat patches of 16x16 in a row, 96 columns in all. Their edges fall on JPEG's 8x8 block
    // borders, so no block mixes two levels and the lossy file stays close to the flat values.
    cv::Mat grey(16, 16 * static_cast<int>(levels.size()), CV_8UC1);
    for (std::size_t i = 0; i < levels.size(); ++i)
        grey(cv::Rect(16 * static_cast<int>(i), 0, 16, 16)).setTo(levels[i]);
    const auto profile = test::makeGreyProfile(2.2, "Grey Gamma 2.2");
    IccManager::instance(); // built before the logs below are watched
    test::writeWithProfile(dir / "grey.jpg", grey, profile);
    test::writeWithProfile(dir / "grey.png", grey, profile);
    for (const char* file : {"grey.jpg", "grey.png"}) {
        for (bool prefer16bit : {false, true}) {
            SCOPED_TRACE(std::string(file) + (prefer16bit ? ", 16-bit" : ", 8-bit"));
            EditSettings edit;
            auto loader = UniLoader::create((dir / file).string(), &edit, false, prefer16bit);
            cv::Mat image, shown;
            bool transformed = false;
            const std::string log = captureStdout([&] {
                image = runLoader(*loader);
                IccManager& icc = IccManager::instance();
                // Has to follow runLoader, which writes the profile name looked up here. The
                // result is kept in a variable outside the lambda so that it can be checked once
                // stdout is no longer captured.
                transformed =
                    iccTransformParallel(image, icc.findProfile(edit.source.icc_profile), shown, icc.defaultProfile());
            });
            EXPECT_EQ(log.find("*ERROR*"), std::string::npos) << log;
            EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;
            EXPECT_TRUE(transformed);
            EXPECT_EQ(edit.source.icc_profile, "sRGB IEC61966-2.1");
            // Stops here on another type, because at<cv::Vec3b> below would misread the samples.
            ASSERT_EQ(image.type(), CV_8UC3); // 8-bit files stay 8-bit either way
            for (std::size_t i = 0; i < levels.size(); ++i) {
                // Samples the middle of a patch, away from its edges: patch 2 covers columns 32 to
                // 47 and is read at column 40.
                const cv::Vec3b centre = image.at<cv::Vec3b>(8, 16 * static_cast<int>(i) + 8);
                // Level 30 gives (30/255)^2.2 = 0.0090, encoded as about 23.8, so pixels passed
                // through unconverted miss the 1.5 tolerance. Level 128 gives about 129 and would
                // not show the difference, which is why the dark levels matter.
                const double expected = 255.0 * srgbEncode(std::pow(levels[i] / 255.0, 2.2));
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(centre[c], expected, 1.5) << "grey " << levels[i];
            }
        }
    }
}

// CMYK, Lab or a grey profile on a colour image cannot describe BGR pixels: the image keeps its
// pixels, the edit names the default space, and one line says which file and which space.
TEST(UniLoader, OtherEmbeddedProfileKindsFallBackToTheDefaultSpace) {
    Exiv2::XmpParser::initialize();
    const auto dir = test::makeTempDir("lumivant-other-profile");
    const cv::Mat colour = test::makeGradient(32, 24, CV_8U);
    test::writeWithProfile(dir / "plain.png", colour, {});
    // One profile that does not fit a colour image; space is the word the log line has to use for
    // it.
    struct Case {
        const char* file;
        std::vector<std::uint8_t> profile;
        const char* space;
    };
    const std::vector<Case> cases{{"grey-profile.png", test::makeGreyProfile(2.2, "Grey Gamma 2.2"), "GRAY"},
                                  {"lab-profile.png", test::makeLabProfile("Lab Space"), "Lab"}};
    // The reference pixels come from the same image written without a profile. This run also
    // passes no EditSettings, so the loader has to accept a null pointer.
    const cv::Mat plain = runLoader(*UniLoader::create((dir / "plain.png").string(), nullptr, false, false));
    IccManager::instance(); // built before the logs below are watched
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        test::writeWithProfile(dir / c.file, colour, c.profile);
        EditSettings edit;
        const std::string path = (dir / c.file).string();
        auto loader = UniLoader::create(path, &edit, false, false);
        cv::Mat image;
        const std::string log = captureStdout([&] { image = runLoader(*loader); });
        EXPECT_EQ(edit.source.icc_profile, "sRGB IEC61966-2.1");
        ASSERT_EQ(image.size(), plain.size());
        // A largest difference of 0 means that all samples are equal. cv::norm needs matching
        // sizes, hence the ASSERT before it.
        EXPECT_EQ(cv::norm(image, plain, cv::NORM_INF), 0.0);
        // Counts line ends over the whole log, so an extra message of any kind fails the test, not
        // only a second ICC warning.
        std::size_t lines = 0;
        for (char ch : log)
            lines += ch == '\n';
        EXPECT_EQ(lines, 1u) << log;
        const auto fallback = log.find("WARNING [ICC] ");
        ASSERT_NE(fallback, std::string::npos) << log;
        // Cuts out the warning from its tag up to the line end. Without a line end the length is
        // huge and substr clamps it to the rest of the log.
        const std::string line = log.substr(fallback, log.find('\n', fallback) - fallback);
        EXPECT_NE(line.find(path), std::string::npos) << line;
        // The blanks on both sides make the space's name stand as a word of its own, so it cannot
        // match inside a longer word.
        EXPECT_NE(line.find(std::string(" ") + c.space + " "), std::string::npos) << line;
        // The rejected profile must not stay registered under its own description, where a later
        // lookup would find it.
        EXPECT_EQ(IccManager::instance().findTemporaryProfile(iccDescription(c.profile)), nullptr);
    }
}

TEST(UniLoader, RasterLoadersRunConcurrently) {
    // Exiv2's XMP setup is not thread-safe, so it has to be finished before the threads start.
    Exiv2::XmpParser::initialize(); // done once by main in the application
    const std::string path = (standardFixtures() / "p3.jpg").string();
    EditSettings first;
    const cv::Mat expected = runLoader(*UniLoader::create(path, &first, false, false));
    constexpr int kThreads = 8;
    // Both vectors get their full size before any thread runs. Each thread then writes only to its
    // own slot, so no lock is needed and no element moves.
    std::vector<EditSettings> edits(kThreads);
    std::vector<cv::Mat> images(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // i is captured by value because the loop changes it while the threads run; the rest is
        // shared by reference and outlives them through the joins below.
        threads.emplace_back([&, i] {
            for (int round = 0; round < 5; ++round) {
                images[i] = runLoader(*UniLoader::create(path, &edits[i], false, false));
            }
        });
    }
    // The joins come before the checks, so that the slots are read only after the last write.
    // Destroying a thread that is still joinable would end the process.
    for (auto& thread : threads) {
        thread.join();
    }
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(edits[i].source.icc_profile, "Display P3");
        ASSERT_EQ(images[i].size(), expected.size());
        EXPECT_EQ(cv::norm(images[i], expected, cv::NORM_INF), 0);
    }
}

// The same 16-bit file is loaded twice, and only the last argument differs: the depth follows the
// caller's preference, not the file alone.
TEST(UniLoader, RasterLoaderKeeps16BitOnlyWhenPreferred) {
    EditSettings edit;
    const std::string tiff = (standardFixtures() / "plain_16.tif").string();
    auto deep = UniLoader::create(tiff, &edit, false, true);
    EXPECT_EQ(runLoader(*deep).type(), CV_16UC3);
    auto shallow = UniLoader::create(tiff, &edit, false, false);
    EXPECT_EQ(runLoader(*shallow).type(), CV_8UC3);
}

TEST(UniLoader, MissingRasterFileLogsAndStillNamesDefaultProfile) {
    EditSettings edit;
    const std::string missing = (standardFixtures() / "gone.png").string();
    auto loader = UniLoader::create(missing, &edit, false, false);
    cv::Mat image;
    const auto out = captureStdout([&] { image = runLoader(*loader); });
    EXPECT_TRUE(image.empty());
    EXPECT_NE(out.find("*ERROR* [Doc Renderer] Failed to load image: " + missing + " "), std::string::npos) << out;
    EXPECT_EQ(edit.source.icc_profile, "sRGB IEC61966-2.1");

    // The factory has to return a loader even for an empty name. Only load() is called here, so
    // the message must come from that phase.
    auto unnamed = UniLoader::create("", &edit, false, false);
    const auto empty = captureStdout([&] { unnamed->load(); });
    EXPECT_NE(empty.find("*ERROR* [Doc Renderer] File name is empty "), std::string::npos) << empty;

    // A file removed between two loads of one loader (a document opened again): the second load
    // keeps nothing of the first.
    const std::filesystem::path copy = test::makeTempDir("lumivant-reload") / "plain.jpg";
    std::filesystem::copy_file(standardFixtures() / "plain.jpg", copy);
    // One loader object serves both runs; a new one would have no earlier image to hold on to and
    // would prove nothing.
    auto reloaded = UniLoader::create(copy.string(), &edit, false, false);
    ASSERT_FALSE(runLoader(*reloaded).empty());
    std::filesystem::remove(copy);
    captureStdout([&] { image = runLoader(*reloaded); });
    EXPECT_TRUE(image.empty());
    EXPECT_FALSE(reloaded->error().ok());
}

// What the loader tells of a file it cannot show whole: an empty file is named empty (not a file
// of an unknown format) and gives no image; a JPEG cut short is shown as far as it decodes with
// a warning that it is damaged, which the next load of a whole file clears.
TEST(UniLoader, EmptyAndDamagedFilesAreNamedSo) {
    const std::filesystem::path dir = test::makeTempDir("lumivant-loader-damaged");
    for (const char* name : {"empty.jpg", "empty.png", "empty.tif"}) {
        SCOPED_TRACE(name);
        const std::string path = (dir / name).string();
        // The temporary stream creates the file and closes it at once, leaving 0 bytes.
        std::ofstream{path};
        EditSettings edit;
        auto loader = UniLoader::create(path, &edit, false, false);
        cv::Mat image;
        const auto out = captureStdout([&] { image = runLoader(*loader); });
        EXPECT_TRUE(image.empty());
        EXPECT_EQ(loader->error().message(), "The file is empty (0 bytes): " + path);
        EXPECT_NE(out.find("The file is empty (0 bytes): " + path), std::string::npos) << out;
        EXPECT_EQ(out.find("Unsupported image format"), std::string::npos) << out;
    }
    test::writeWithProfile(dir / "whole.jpg", test::makeGradient(256, 192, CV_8U), {});
    std::ifstream whole(dir / "whole.jpg", std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(whole), {}};
    // Keeps the front three quarters, so the JPEG headers survive and the data breaks off later:
    // 8000 bytes would become 6000.
    bytes.resize(bytes.size() * 3 / 4);
    const std::string cut = (dir / "cut.jpg").string();
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the loader opens the file.
    std::ofstream(cut, std::ios::binary) << bytes;
    EditSettings edit;
    auto loader = UniLoader::create(cut, &edit, false, false);
    cv::Mat image;
    const auto out = captureStdout([&] { image = runLoader(*loader); });
    EXPECT_FALSE(image.empty());
    // Damage that still leaves a picture is told through warning(), while error() stays ok; a
    // caller that looks only at error() would not notice it.
    EXPECT_TRUE(loader->error().ok());
    EXPECT_NE(loader->warning().find("damaged"), std::string::npos) << loader->warning();
    EXPECT_NE(loader->warning().find("Premature end of JPEG file"), std::string::npos) << loader->warning();
    EXPECT_NE(loader->warning().find(cut), std::string::npos) << loader->warning();
    EXPECT_NE(out.find("WARNING [Doc Renderer] Damaged image"), std::string::npos) << out;
    // Puts the whole file under the path the loader already holds, so the same object loads again.
    // Without overwrite_existing the copy would fail, as the target exists.
    std::filesystem::copy_file(dir / "whole.jpg", cut, std::filesystem::copy_options::overwrite_existing);
    captureStdout([&] { image = runLoader(*loader); });
    EXPECT_FALSE(image.empty());
    EXPECT_EQ(loader->warning(), "");
}

// The loader is built directly, since the factory gives the LibRaw loader for a .dng name.
TEST(UniLoader, PlatformLoaderReturnsNothingOnThisPlatform) {
    EditSettings edit;
    edit.apple_raw.white_balance = "auto";
    UniLoader_MacosApi loader("x.dng", &edit);
    cv::Mat image;
    const auto out = captureStdout([&] { image = runLoader(loader); });
    EXPECT_TRUE(image.empty());
    const std::string warning = "WARNING [Doc Renderer] MacOS loader returned empty image for: x.dng ";
    const auto first = out.find(warning);
    ASSERT_NE(first, std::string::npos) << out;
    // Searching from one past the first match finds a second copy of the warning: one comes from
    // load(), one from decode().
    EXPECT_NE(out.find(warning, first + 1), std::string::npos) << "both phases decode: " << out;
    EXPECT_NE(out.find("[Stopwatch] UL macOS RAW load: "), std::string::npos) << out;
}

TEST(Stopwatch, PrintsMillisOrMicros) {
    using namespace std::chrono;
    // The value is cut, not rounded, and the unit changes with the size: 1500 microseconds print
    // as 1 millis, 300 stay micros, and 999 nanoseconds become 0 micros.
    EXPECT_EQ(Stopwatch::line("UL RAW load", microseconds(1500)), "[Stopwatch] UL RAW load: 1 millis");
    EXPECT_EQ(Stopwatch::line("UL RAW load", microseconds(300)), "[Stopwatch] UL RAW load: 300 micros");
    EXPECT_EQ(Stopwatch::line("x", nanoseconds(999)), "[Stopwatch] x: 0 micros");

    // The watch has three chances to print, two stops and its destructor, and must use only one.
    const auto out = captureStdout([] {
        Stopwatch watch("once");
        watch.stop();
        watch.stop();
    });
    EXPECT_EQ(out.find("[Stopwatch] once: "), 0u) << out;
    // The first tag sits at position 0, so a search from 1 can only find a second line.
    EXPECT_EQ(out.find("[Stopwatch]", 1), std::string::npos) << "stop prints once: " << out;
    // Never stopped by hand, so the line has to come from the destructor.
    const auto destroyed = captureStdout([] { Stopwatch watch("scoped"); });
    EXPECT_EQ(destroyed.find("[Stopwatch] scoped: "), 0u) << destroyed;
}

} // namespace
} // namespace lumivant
