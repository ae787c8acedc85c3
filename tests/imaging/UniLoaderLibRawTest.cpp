#include "imaging/UniLoader_LibRaw.h"

#include "imaging/DecodeBudget.h"
#include "imaging/RawDecodeMemory.h"

#include "BayerDngFixture.h"
#include "state/EditSettings.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

namespace lumivant {
namespace {

struct LoaderRun {
    cv::Mat image;
    bool reduced = false;
    std::string output; // the log and stopwatch lines (both go to standard output)
};

LoaderRun run(const std::string& path, bool halfSize, bool prefer16bit, EditSettings* edit = nullptr) {
    EditSettings defaults;
    LoaderRun result;
    testing::internal::CaptureStdout();
    auto loader = UniLoader::create(path, edit != nullptr ? edit : &defaults, halfSize, prefer16bit);
    EXPECT_NE(dynamic_cast<UniLoader_LibRaw*>(loader.get()), nullptr);
    loader->load();
    result.reduced = loader->isReduced();
    loader->decode();
    result.image = loader->image();
    result.output = testing::internal::GetCapturedStdout();
    return result;
}

TEST(UniLoaderLibRaw, FullAndHalfSizeDecodes) {
    const LoaderRun full = run(test::bayerDngFixture(), false, false);
    ASSERT_EQ(full.image.type(), CV_8UC3);
    EXPECT_EQ(full.image.size(), cv::Size(256, 192));
    EXPECT_FALSE(full.reduced);
    EXPECT_NE(full.output.find("[Stopwatch] UL RAW load: "), std::string::npos);
    EXPECT_NE(full.output.find("[Stopwatch] UL RAW decode: "), std::string::npos);
    EXPECT_NE(full.output.find("[Stopwatch] UL RAW process: "), std::string::npos);
    // BGR: the red quadrant has its largest value in the last channel.
    const cv::Scalar red = cv::mean(full.image(cv::Rect(96, 32, 24, 24)));
    EXPECT_GT(red[2], 2 * std::max(red[0], red[1]));

    const LoaderRun half = run(test::bayerDngFixture(), true, false);
    EXPECT_TRUE(half.reduced);
    ASSERT_EQ(half.image.size(), cv::Size(256, 192)); // 128 × 96 doubled
    EXPECT_NE(half.output.find("[Stopwatch] UL RAW process (reduced): "), std::string::npos);
    int blocksWithTwoColours = 0;
    for (int y = 0; y < half.image.rows; y += 2) {
        for (int x = 0; x < half.image.cols; x += 2) {
            const cv::Vec3b corner = half.image.at<cv::Vec3b>(y, x);
            blocksWithTwoColours += half.image.at<cv::Vec3b>(y, x + 1) != corner ||
                                    half.image.at<cv::Vec3b>(y + 1, x) != corner ||
                                    half.image.at<cv::Vec3b>(y + 1, x + 1) != corner;
        }
    }
    EXPECT_EQ(blocksWithTwoColours, 0);
    // The quick image shows the same picture as the full one.
    EXPECT_LE(cv::norm(half.image, full.image, cv::NORM_L1) / full.image.total() / 3, 6.0);

    const LoaderRun deep = run(test::bayerDngFixture(), false, true);
    EXPECT_EQ(deep.image.type(), CV_16UC3);
    EXPECT_EQ(deep.image.size(), cv::Size(256, 192));
}

// A preview's quick decode that covers the preview as it is stays at half size (a 24 MP raw's
// doubled would take 72 MB more for a thumbnail); one that does not is doubled as the editor's is.
TEST(UniLoaderLibRaw, APreviewsQuickDecodeIsDoubledOnlyWhereItIsTooSmall) {
    struct Case {
        int previewSide;
        cv::Size size;
    };
    const Case cases[] = {{96, {128, 96}}, {97, {256, 192}}, {0, {256, 192}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.previewSide);
        EditSettings defaults;
        auto loader = UniLoader::create(test::bayerDngFixture(), &defaults, true, false);
        loader->setPreviewSize(c.previewSide, c.previewSide);
        testing::internal::CaptureStdout();
        loader->load();
        loader->decode();
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(loader->isReduced());
        EXPECT_EQ(loader->image().size(), c.size);
    }
}

TEST(UniLoaderLibRaw, UnreadableFilesAreLoggedAndGiveNoImage) {
    const auto dir = test::makeTempDir("lumivant-uniloader-raw-bad");
    const std::string missing = (dir / "missing.nef").string();
    const LoaderRun result = run(missing, true, false);
    EXPECT_TRUE(result.image.empty());
    EXPECT_FALSE(result.reduced);
    const std::size_t opening = result.output.find("*ERROR* [Doc Renderer] Error opening RAW file: " + missing + " ");
    const std::size_t processing =
        result.output.find("*ERROR* [Doc Renderer] Error processing RAW image: " + missing + " ");
    EXPECT_NE(opening, std::string::npos) << result.output;
    EXPECT_NE(processing, std::string::npos) << result.output;
    EXPECT_LT(opening, processing);

    // A file of no bytes is named as empty, not as one of an unknown format.
    const std::string empty = (dir / "empty.nef").string();
    std::ofstream{empty};
    EditSettings edit;
    auto loader = UniLoader::create(empty, &edit, false, false);
    testing::internal::CaptureStdout();
    loader->load();
    loader->decode();
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(loader->image().empty());
    EXPECT_NE(loader->error().message().find("The file is empty"), std::string::npos) << loader->error().message();
    EXPECT_NE(output.find("The file is empty (0 bytes): " + empty), std::string::npos) << output;
}

TEST(UniLoaderLibRaw, WhiteBalanceModesAndGainsInTheRecord) {
    struct Case {
        const char* mode;
        unsigned char camera;
        unsigned char automatic;
    };
    for (const Case& c : {Case{"camera", 1, 0}, Case{"auto", 0, 1}, Case{"daylight", 0, 0}, Case{"", 0, 0}}) {
        SCOPED_TRACE(c.mode);
        LumRawSettings raw;
        raw.white_balance = c.mode;
        raw.gain.value = 1.5f;
        raw.gain_preserve_hl.value = 40.0f;
        const RawProcessingParams params = makeRawProcessingParams(raw, true, true);
        unsigned char bytes[40];
        std::memcpy(bytes, &params, sizeof bytes);
        EXPECT_EQ(bytes[0], 1);
        EXPECT_EQ(bytes[1], c.camera);
        EXPECT_EQ(bytes[2], c.automatic);
        EXPECT_EQ(params.option1, 1);
        EXPECT_EQ(params.outputBits, 16);
        EXPECT_EQ(params.option2, 0);
        EXPECT_EQ(std::vector<float>(params.gain, params.gain + 3), (std::vector<float>{1.5f, 0.0f, 3.0f}));
        EXPECT_EQ(std::vector<float>(params.gainPreserveHighlights, params.gainPreserveHighlights + 3),
                  (std::vector<float>{40.0f, 0.0f, 100.0f}));
    }
    EXPECT_EQ(makeRawProcessingParams(LumRawSettings{}, false, false).outputBits, 8);

    // The edit's gain reaches the decoder.
    EditSettings brighter;
    brighter.lum_raw.gain.value = 1.0f;
    EXPECT_GT(cv::mean(run(test::bayerDngFixture(), false, false, &brighter).image)[1],
              1.2 * cv::mean(run(test::bayerDngFixture(), false, false).image)[1]);
}

// The renderer keeps a decode's pixels as its source while the same loader decodes again with
// changed raw settings: the new decode comes in new pixels and the held ones stay as they were;
// decoding anew from the sensor data kept gives what the first decode of those settings gives.
TEST(UniLoaderLibRaw, ADecodeAgainLeavesTheLastDecodesPixelsAsTheyWere) {
    for (const bool halfSize : {false, true}) {
        SCOPED_TRACE(halfSize ? "half size" : "full size");
        EditSettings edit;
        auto loader = UniLoader::create(test::bayerDngFixture(), &edit, halfSize, false);
        loader->load();
        loader->decode();
        const cv::Mat held = loader->image();
        ASSERT_FALSE(held.empty());
        const cv::Mat asDecoded = held.clone();

        edit.lum_raw.gain.value = 1.0f;
        loader->decode();
        ASSERT_FALSE(loader->image().empty());
        EXPECT_NE(loader->image().data, held.data);
        EXPECT_EQ(cv::norm(held, asDecoded, cv::NORM_INF), 0.0) << "the held pixels were written";
        EXPECT_EQ(cv::norm(loader->image(), run(test::bayerDngFixture(), halfSize, false, &edit).image, cv::NORM_INF),
                  0.0);
        EXPECT_GT(cv::mean(loader->image())[1], 1.2 * cv::mean(asDecoded)[1]);
    }
}

// The full-size loader of a reduced load decodes from the reduced loader's reading of the file:
// with the file gone after the reduced load, both go on decoding, each at its own size and with the
// settings of its own edit, what fresh loaders of the file give.
TEST(UniLoaderLibRaw, TheFullSizeLoaderDecodesFromTheReducedLoadersReadingOfTheFile) {
    const std::filesystem::path path = test::makeTempDir("lumivant-raw-kept") / "kept.dng";
    std::filesystem::copy_file(test::bayerDngFixture(), path);
    EditSettings reducedEdit;
    auto reduced = UniLoader::create(path.string(), &reducedEdit, true, false);
    reduced->load();
    ASSERT_TRUE(reduced->isReduced());
    std::filesystem::remove(path);

    EditSettings fullEdit;
    fullEdit.lum_raw.gain.value = 1.0f;
    const std::unique_ptr<UniLoader> full = reduced->fullSizeLoader(&fullEdit);
    ASSERT_NE(full, nullptr);
    testing::internal::CaptureStdout();
    full->load();
    full->decode();
    reduced->decode();
    reducedEdit.lum_raw.white_balance = "daylight";
    reduced->decode();
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(output.find("Error"), std::string::npos) << output;
    EXPECT_FALSE(full->isReduced());
    EXPECT_EQ(cv::norm(full->image(), run(test::bayerDngFixture(), false, false, &fullEdit).image, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(reduced->image(), run(test::bayerDngFixture(), true, false, &reducedEdit).image, cv::NORM_INF),
              0.0);

    // A full-size load keeps nothing for another: it makes no second loader.
    EditSettings edit;
    auto whole = UniLoader::create(test::bayerDngFixture(), &edit, false, false);
    whole->load();
    EXPECT_EQ(whole->fullSizeLoader(&edit), nullptr);
}

TEST(UniLoaderLibRaw, EightLoadersAtOnceGiveIdenticalImages) {
    const cv::Mat expected = run(test::bayerDngFixture(), false, false).image;
    ASSERT_FALSE(expected.empty());
    std::vector<cv::Mat> images(8);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&, t] {
                EditSettings edit;
                auto loader = UniLoader::create(test::bayerDngFixture(), &edit, false, false);
                loader->load();
                loader->decode();
                images[t] = loader->image();
            });
        }
    }
    for (int t = 0; t < 8; ++t) {
        ASSERT_EQ(images[t].size(), expected.size()) << t;
        EXPECT_EQ(cv::norm(images[t], expected, cv::NORM_INF), 0.0) << t;
    }
}

// The process's decode budget offering one decode what `offered` says (half of what it reads as the
// process's memory), its own again at the end.
class DecodeBudgetOffering {
public:
    explicit DecodeBudgetOffering(std::function<std::uint64_t()> offered) {
        DecodeBudget::process().setMemorySource([offered = std::move(offered)] { return 2 * offered(); });
    }
    ~DecodeBudgetOffering() { DecodeBudget::process().setMemorySource(&memoryTheProcessCanHave); }
};

// What `action` writes to standard output (the log).
template <class Action> std::string capturedOutput(Action&& action) {
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}

RawLayout layoutOf(const std::string& path) {
    RawProcessor raw(true);
    RawLayout layout;
    EXPECT_EQ(raw.open(path), 0);
    EXPECT_TRUE(raw.openedLayout(layout));
    return layout;
}

void expectRefusedForMemory(const UniLoader& loader, const std::string& path) {
    EXPECT_TRUE(loader.image().empty());
    EXPECT_EQ(loader.error().value(), 300) << loader.error().message();
    EXPECT_EQ(loader.error().message().rfind("Image too large to decode: 256 x 192 pixels need ", 0), 0u)
        << loader.error().message();
    EXPECT_NE(loader.error().message().find(path), std::string::npos) << loader.error().message();
}

// A raw decode takes its memory from the decode budget as every other decoder does: the quick
// (half-size, doubled) decode its sensor data and its processing, the full-size decode that follows
// its processing. Where the budget offers a byte less, each is refused in words and allocates
// nothing; where it offers that much, each decodes.
TEST(UniLoaderLibRaw, EachDecodeReservesWhatTheLibraryTakesAndIsRefusedInWordsWhereItDoesNotFit) {
    const std::string& path = test::bayerDngFixture();
    const RawLayout layout = layoutOf(path);
    const std::uint64_t quick = rawUnpackBytes(layout) + rawProcessBytes(layout, {true, 1, 2});
    const std::uint64_t full = rawProcessBytes(layout, {false, 1, 1});
    std::atomic<std::uint64_t> offered{quick - 1};
    const DecodeBudgetOffering budget([&] { return offered.load(); });
    EditSettings edit;
    {
        auto refused = UniLoader::create(path, &edit, true, false);
        const std::string log = capturedOutput([&] {
            refused->load();
            refused->decode();
        });
        SCOPED_TRACE("the quick decode, a byte short");
        expectRefusedForMemory(*refused, path);
        EXPECT_NE(log.find("*ERROR* [Doc Renderer] Error unpacking RAW file: Image too large to decode"), std::string::npos)
            << log;
    }
    offered = quick;
    auto reduced = UniLoader::create(path, &edit, true, false);
    capturedOutput([&] { reduced->load(); });
    // From its load to the end of its decode the loader holds the room of both: the sensor data is
    // allocated, its processing to come.
    EXPECT_EQ(DecodeBudget::process().left(), 0u);
    capturedOutput([&] { reduced->decode(); });
    EXPECT_EQ(DecodeBudget::process().left(), quick) << "the decode did not give its room back";
    ASSERT_TRUE(reduced->isReduced());
    ASSERT_FALSE(reduced->image().empty()) << reduced->error().message();
    const std::unique_ptr<UniLoader> fullSize = reduced->fullSizeLoader(&edit);
    ASSERT_NE(fullSize, nullptr);
    offered = full - 1;
    capturedOutput([&] {
        fullSize->load();
        fullSize->decode();
    });
    {
        SCOPED_TRACE("the full-size decode, a byte short");
        expectRefusedForMemory(*fullSize, path);
    }
    offered = full;
    capturedOutput([&] { fullSize->decode(); });
    EXPECT_EQ(fullSize->image().size(), cv::Size(256, 192)) << fullSize->error().message();
}

// While another decode holds the room a raw decode needs, it waits for it (asking the budget again
// and again), and decodes once that room is given back: it neither allocates beside the other nor is
// refused.
TEST(UniLoaderLibRaw, ADecodeWaitsWhileAnotherHoldsTheRoomItNeeds) {
    const std::string& path = test::bayerDngFixture();
    const RawLayout layout = layoutOf(path);
    std::atomic<int> asked{0};
    const DecodeBudgetOffering budget([&] {
        ++asked;
        return rawUnpackBytes(layout) + rawProcessBytes(layout, {true, 1, 2});
    });
    auto other = DecodeBudget::process().reserve(1, 1, 1, "another image");
    ASSERT_TRUE(other);
    asked = 0;
    EditSettings edit;
    auto loader = UniLoader::create(path, &edit, true, false);
    auto decoding = std::async(std::launch::async, [&] {
        loader->load();
        loader->decode();
    });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (asked < 2 && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(asked.load(), 2) << "the decode never asked the budget twice: it did not wait for room";
    EXPECT_EQ(decoding.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "decoded beside the other";
    *other = DecodeBudget::Reservation();
    decoding.get();
    EXPECT_EQ(loader->image().size(), cv::Size(256, 192)) << loader->error().message();
}

} // namespace
} // namespace lumivant
