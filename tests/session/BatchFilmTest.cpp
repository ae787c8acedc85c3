// The batch processor's film process on the real OpenCL device, as start-up leaves the process
// (application status, the built-in profile set, the device manager's queues). Images with edits
// are compared with the same images exported without edits, and images in other colour profiles
// with Little CMS's host conversion of their pixels.
#include "BatchTestSupport.h"
#include "ImagingFixtures.h"
#include "StartedSessionProcess.h"

#include "processor/FilmFixtures.h"
#include "app/Settings.h"
#include "gpu/Command.h"
#include "gpu/MemoryPool.h"
#include "imaging/IccManager.h"
#include "imaging/IccTransform.h"
#include "imaging/ImageConversions.h"
#include "imaging/UniLoader.h"
#include "profiles/CoreAssetsManager.h"
#include "profiles/FilmProfileCache.h"
#include "state/State.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace lumivant;
namespace fs = std::filesystem;

namespace {

const auto* const startedProcess =
    ::testing::AddGlobalTestEnvironment(new test::StartedSessionProcess("lumivant-batch-film-test"));

double meanAbsDifference(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat difference;
    cv::absdiff(a, b, difference);
    const cv::Scalar mean = cv::mean(difference);
    return (mean[0] + mean[1] + mean[2]) / 3.0;
}

} // namespace

TEST(BatchFilm, AnImageWithEditsIsWrittenThroughTheFilmProcess) {
    const fs::path dir = test::makeTempDir("lumivant-batch-film");
    const fs::path source = test::writePattern(dir / "in" / "photo.png", 3, 96, 64);
    BatchRequest request = test::requestOf({source, source, source}, dir / "out");
    // Without edits; with a state that builds no stage (the film process copies); with the
    // product's default look and its film profile on.
    request.jobs[1].withEdits = true;
    request.jobs[1].editSettings.state = test::nothingBuilt();
    request.jobs[2].withEdits = true;
    request.jobs[2].editSettings.state = State::defaults();
    request.jobs[2].editSettings.state.film.enabled = true;
    request.jobs[2].editSettings.state.enabled = false; // the export switches it on

    BatchProcessor batch;
    batch.start(request);
    batch.waitForWorker();
    EXPECT_EQ(batch.failedCount(), 0);
    ASSERT_EQ(test::filesIn(dir / "out"), (std::set<std::string>{"photo.tiff", "photo_1.tiff", "photo_2.tiff"}));
    const cv::Mat plain = cv::imread((dir / "out" / "photo.tiff").string());
    const cv::Mat copied = cv::imread((dir / "out" / "photo_1.tiff").string());
    const cv::Mat filmed = cv::imread((dir / "out" / "photo_2.tiff").string());
    EXPECT_LE(meanAbsDifference(copied, plain), 0.5);
    EXPECT_GT(meanAbsDifference(filmed, plain), 2.0) << "the film look changes the picture";
    EXPECT_GT(cv::mean(filmed)[1], 10.0) << "not a black picture";
}

// An image wider or taller than the device's largest image is exported at its full size with the
// pixels of the road of an image the device takes: with the largest image forced below its sides,
// each file is the one written without that limit. The look spreads light across the image
// (halation) beside its pointwise stages; nothing in it changes from render to render.
TEST(BatchFilm, AnImageBeyondTheDevicesLargestImageIsExportedWhole) {
    const fs::path dir = test::makeTempDir("lumivant-batch-film-beyond");
    const fs::path wide = test::writePattern(dir / "in" / "wide.png", 5, 96, 40);
    const fs::path tall = test::writePattern(dir / "in" / "tall.png", 6, 40, 96);
    State look = State::defaults();
    look.film.enabled = true;
    look.halation_options.enabled = true;
    look.grain_options.enabled = false;
    look.film_damage.enabled = false;
    look.film_breath.enabled = false;
    look.gate_weave.enabled = false;
    const auto exportBoth = [&](const fs::path& out) {
        BatchRequest request = test::requestOf({wide, tall}, out);
        for (BatchJob& job : request.jobs) {
            job.withEdits = true;
            job.editSettings.state = look;
        }
        BatchProcessor batch;
        batch.start(request);
        batch.waitForWorker();
        EXPECT_EQ(batch.failedCount(), 0);
    };
    exportBoth(dir / "fits");
    Command::set_largest_image(64);
    exportBoth(dir / "beyond");
    Command::set_largest_image(std::nullopt);
    for (const char* name : {"wide.tiff", "tall.tiff"}) {
        SCOPED_TRACE(name);
        const cv::Mat fits = cv::imread((dir / "fits" / name).string());
        const cv::Mat beyond = cv::imread((dir / "beyond" / name).string());
        ASSERT_FALSE(beyond.empty());
        ASSERT_EQ(beyond.size(), fits.size());
        EXPECT_EQ(cv::norm(beyond, fits, cv::NORM_INF), 0.0);
        EXPECT_GT(cv::mean(beyond)[1], 10.0) << "not a black picture";
    }
}

TEST(BatchFilm, TheLookIsPreparedBesideTheLoadNotAfterIt) {
    // An image that cannot be read: only a preparation that went beside its load, not after it,
    // made the cubes of the look's film profile (one that no other test here asks for).
    const fs::path dir = test::makeTempDir("lumivant-batch-film-prepared");
    const fs::path broken = dir / "in" / "broken.png";
    fs::create_directories(broken.parent_path());
    std::ofstream(broken) << "not an image";
    BatchRequest request = test::requestOf({broken}, dir / "out");
    State& look = request.jobs[0].editSettings.state;
    look = State::defaults();
    look.film.enabled = true;
    const std::string usual = look.film.profile.id;
    for (const ProfileMetadata& film : CoreAssetsManager::instance().filmProfiles())
        if (film.id != usual)
            look.film.profile.id = film.id;
    ASSERT_NE(look.film.profile.id, usual);
    request.jobs[0].withEdits = true;

    FilmProfileCache::instance().release_all(); // kept for the process: an earlier run made these cubes
    const std::uint64_t before = FilmProfileCache::instance().loads();
    BatchProcessor batch;
    batch.start(request);
    batch.waitForWorker();
    EXPECT_EQ(batch.failedCount(), 1);
    EXPECT_GT(FilmProfileCache::instance().loads(), before);
}

TEST(BatchFilm, WhatTheFilmProcessUsedIsReleasedAfterEachImage) {
    // Images of two sizes: what the first one's chain used is of no use to the second, and after the
    // batch the pool keeps nothing of either (a batch of many images holds one image's peak).
    const fs::path dir = test::makeTempDir("lumivant-batch-film-memory");
    const fs::path large = test::writePattern(dir / "in" / "large.png", 5, 320, 200);
    const fs::path small = test::writePattern(dir / "in" / "small.png", 6, 96, 64);
    BatchRequest request = test::requestOf({large, small}, dir / "out");
    for (BatchJob& job : request.jobs) {
        job.withEdits = true;
        job.editSettings.state = State::defaults();
        job.editSettings.state.film.enabled = true;
    }
    MemoryPool& pool = MemoryPool::instance();
    pool.trim();
    const MemoryPool::Stats before = pool.stats();
    const auto runBatch = [&] {
        BatchProcessor batch;
        batch.start(request);
        batch.waitForWorker();
        EXPECT_EQ(batch.failedCount(), 0);
    };

    runBatch();
    ASSERT_EQ(test::filesIn(dir / "out"), (std::set<std::string>{"large.tiff", "small.tiff"}));
    const MemoryPool::Stats after = pool.stats();
    EXPECT_GT(after.allocated_bytes, before.allocated_bytes) << "the film process took its intermediates from the pool";
    EXPECT_EQ(after.unused_bytes, 0u);

    // What stays held are the queue's kept lookups (baked colour cubes, noise tiles), made once: a
    // second batch holds no more.
    runBatch();
    EXPECT_EQ(pool.stats().held_bytes, after.held_bytes);
    EXPECT_EQ(pool.stats().unused_bytes, 0u);
}

TEST(BatchFilm, AnImageInAnotherProfileIsConvertedOnTheDeviceWithinOneStepOfTheHostTransform) {
    const fs::path dir = test::makeTempDir("lumivant-batch-film-profiles");
    const fs::path& fixtures = test::standardFixtures();
    for (const char* name : {"p3.png", "p3_16.tif", "plain.png"}) {
        SCOPED_TRACE(name);
        const fs::path source = fixtures / name;
        // Through the film process with a state that builds no stage: the written picture is the
        // converted source.
        BatchRequest request = test::requestOf({source}, dir / name);
        request.jobs[0].withEdits = true;
        request.jobs[0].editSettings.state = test::nothingBuilt();
        BatchProcessor batch;
        batch.start(request);
        batch.waitForWorker();
        EXPECT_EQ(batch.failedCount(), 0);
        const cv::Mat written = cv::imread((dir / name / (fs::path(name).stem().string() + ".tiff")).string());
        ASSERT_FALSE(written.empty());

        EditSettings edit;
        const auto loader = UniLoader::create(source.string(), &edit, false,
                                             Settings::instance().system.prefer16BitProcessing.get());
        loader->load();
        loader->decode();
        IccManager& icc = IccManager::instance();
        const IccProfileHandle profile = icc.findProfile(edit.source.icc_profile);
        ASSERT_NE(profile, nullptr) << edit.source.icc_profile;
        cv::Mat host;
        ASSERT_TRUE(iccTransformParallel(toFloatRGBA(loader->image()), profile, host, icc.defaultProfile()));
        const cv::Mat expected = toBGR8(host);
        ASSERT_EQ(written.size(), expected.size());
        cv::Mat difference;
        cv::absdiff(written, expected, difference);
        double most = 0;
        cv::minMaxLoc(difference.reshape(1), nullptr, &most);
        EXPECT_LE(most, 1.0);
        if (std::string(name) != "plain.png") {
            EXPECT_GT(cv::norm(expected, toBGR8(toFloatRGBA(loader->image())), cv::NORM_INF), 8.0)
                << "a profile whose conversion changes the picture";
        }
    }
}
