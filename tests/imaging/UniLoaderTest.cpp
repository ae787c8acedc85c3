#include "imaging/UniLoader.h"
#include "imaging/Stopwatch.h"
#include "imaging/UniLoader_LibRaw.h"
#include "imaging/UniLoader_MacosApi.h"
#include "imaging/UniLoader_Raster.h"

#include "ImagingFixtures.h"
#include "state/EditSettings.h"

#include <exiv2/exiv2.hpp>
#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <thread>

namespace lumivant {
namespace {

using test::captureStdout;
using test::standardFixtures;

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
    EXPECT_NE(dynamic_cast<UniLoader_Raster*>(bmp.get()), nullptr);
    for (const char* raw : {"a.nef", "b.CR3", "c.dng"}) {
        auto loader = UniLoader::create(raw, &edit, true, false);
        EXPECT_NE(dynamic_cast<UniLoader_LibRaw*>(loader.get()), nullptr) << raw;
    }
}

TEST(UniLoader, RasterLoaderReadsPixelsAndNamesDefaultProfile) {
    EditSettings edit;
    edit.source.icc_profile = "something else";
    auto loader = UniLoader::create((standardFixtures() / "plain.jpg").string(), &edit, false, false);
    const cv::Mat image = runLoader(*loader);
    EXPECT_EQ(image.type(), CV_8UC3);
    EXPECT_EQ(image.size(), cv::Size(64, 48));
    EXPECT_EQ(edit.source.icc_profile, "sRGB IEC61966-2.1");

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

TEST(UniLoader, RasterLoadersRunConcurrently) {
    Exiv2::XmpParser::initialize(); // done once by main in the application
    const std::string path = (standardFixtures() / "p3.jpg").string();
    EditSettings first;
    const cv::Mat expected = runLoader(*UniLoader::create(path, &first, false, false));
    constexpr int kThreads = 8;
    std::vector<EditSettings> edits(kThreads);
    std::vector<cv::Mat> images(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < 5; ++round) {
                images[i] = runLoader(*UniLoader::create(path, &edits[i], false, false));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(edits[i].source.icc_profile, "Display P3");
        ASSERT_EQ(images[i].size(), expected.size());
        EXPECT_EQ(cv::norm(images[i], expected, cv::NORM_INF), 0);
    }
}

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

    auto unnamed = UniLoader::create("", &edit, false, false);
    const auto empty = captureStdout([&] { unnamed->load(); });
    EXPECT_NE(empty.find("*ERROR* [Doc Renderer] File name is empty "), std::string::npos) << empty;
}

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
    EXPECT_NE(out.find(warning, first + 1), std::string::npos) << "both phases decode: " << out;
    EXPECT_NE(out.find("[Stopwatch] UL macOS RAW load: "), std::string::npos) << out;
}

TEST(Stopwatch, PrintsMillisOrMicros) {
    using namespace std::chrono;
    EXPECT_EQ(Stopwatch::line("UL RAW load", microseconds(1500)), "[Stopwatch] UL RAW load: 1 millis");
    EXPECT_EQ(Stopwatch::line("UL RAW load", microseconds(300)), "[Stopwatch] UL RAW load: 300 micros");
    EXPECT_EQ(Stopwatch::line("x", nanoseconds(999)), "[Stopwatch] x: 0 micros");

    const auto out = captureStdout([] {
        Stopwatch watch("once");
        watch.stop();
        watch.stop();
    });
    EXPECT_EQ(out.find("[Stopwatch] once: "), 0u) << out;
    EXPECT_EQ(out.find("[Stopwatch]", 1), std::string::npos) << "stop prints once: " << out;
    const auto destroyed = captureStdout([] { Stopwatch watch("scoped"); });
    EXPECT_EQ(destroyed.find("[Stopwatch] scoped: "), 0u) << destroyed;
}

} // namespace
} // namespace lumivant
