// The device memory the film stages ask of the memory pool while they run: at most what they need
// at once (no image-sized texture the result could be written into instead), and all of it given
// back when the run is over. On a queue that keeps nothing unused, as an export's, the pool's peak
// is the stage's own.
#include "FilmFixtures.h"

#include "gpu/MemoryPool.h"
#include "gpu/UnaryKernel.h"
#include "processor/Film.h"
#include "processor/FilmGrainKernel.h"
#include "processor/FilmHalationBloomMixer.h"
#include "support/GpuTestEnvironment.h"

#include <CL/cl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

namespace lumivant::test {
namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 192;
// One RGBA float image of the test's size.
constexpr double kImage = double{kWidth} * kHeight * 16;

State withLight(State s) {
    s.halation_options.include = true;
    s.halation_options.enabled = true;
    s.bloom_options.include = true;
    s.bloom_options.enabled = true;
    // The working copies of a frame far taller than the image: small beside it.
    s.halation_options.basic_size = 32.0f;
    s.bloom_options.basic_size = 32.0f;
    return s;
}

State withGrain(State s) {
    s.grain_options.include = true;
    s.grain_options.enabled = true;
    s.grain_options.canvas_size = {static_cast<float>(kWidth), static_cast<float>(kHeight)};
    return s;
}

// The queue keeps nothing unused while the test runs, as an export's does.
struct KeepNothingUnused {
    KeepNothingUnused() { MemoryPool::instance().set_unused_limit(gpuQueue(), 0); }
    ~KeepNothingUnused() { MemoryPool::instance().set_unused_limit(gpuQueue(), std::nullopt); }
};

TEST(IntermediateMemory, StagesHoldWhatTheyNeedAtOnceAndGiveItAllBack) {
    const KeepNothingUnused keepNothing;
    State blend = nothingBuilt();
    blend.output.include = true;
    blend.output.opacity.value = 60.0f;
    State mask = withLight(nothingBuilt());
    mask.halation_options.mask_view.mode = true;

    using Run = std::function<void(const std::shared_ptr<TextureHolder>& source,
                                   const std::shared_ptr<TextureHolder>& destination)>;
    const auto film = [](const State& state) -> Run {
        return [state](const auto& source, const auto& destination) {
            processor::Film(gpuQueue(), state, source, destination, nullptr, true).process();
        };
    };
    struct Case {
        const char* name;
        Run run;
        double mostImages; // the most held at once beyond what was held before, in images
        double leastImages;
    };
    const Case cases[] = {
        {"the film filter writes its destination: no texture of the image's size", film(blend), 0.5, 0.0},
        {"halation and bloom composed in one pass from their working copies",
         [](const auto& source, const auto& destination) {
             HalationBloomMixer(gpuQueue(), withLight(nothingBuilt()), nullptr, nullptr, true)
                 .process(source, destination);
         },
         0.5, 0.0},
        {"halation alone composed straight into the destination",
         [](const auto& source, const auto& destination) {
             State s = withLight(nothingBuilt());
             s.bloom_options.enabled = false;
             HalationBloomMixer(gpuQueue(), s, nullptr, nullptr, true).process(source, destination);
         },
         0.5, 0.0},
        {"with a mask view each glow is composed into an intermediate",
         [&mask](const auto& source, const auto& destination) {
             HalationBloomMixer(gpuQueue(), mask, nullptr, nullptr, true).process(source, destination);
         },
         2.5, 0.5},
        {"a blur at the image's size: one float plane",
         [](const auto& source, const auto& destination) {
             OpticalResolution(gpuQueue(), source, destination, DeresolutionOptions{3.0f, 3.0f, 3.0f, 0.0f}, {},
                               LMVT_ADDRESS_CLAMP, true)
                 .process();
         },
         1.25, 1.0},
        {"film grain in place: the blur's plane, then the grain texture",
         [](const auto& source, const auto&) {
             FilmGrainKernel(gpuQueue(), withGrain(nothingBuilt()), nullptr, nullptr, true).process(source, source);
         },
         1.25, 0.5},
        {"grain, halation and bloom through the film filter", film(withGrain(withLight(nothingBuilt()))), 1.25, 0.5},
    };
    MemoryPool& pool = MemoryPool::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto source = upload(randomPixels(kWidth, kHeight, 3), kWidth, kHeight);
        const auto destination = blankTexture(kWidth, kHeight);
        c.run(source, destination); // what a stage keeps for its later runs (a noise tile) is made now
        ASSERT_EQ(clFinish(static_cast<cl_command_queue>(const_cast<void*>(gpuQueue()))), CL_SUCCESS);
        const std::uint64_t held = pool.stats(gpuQueue()).held_bytes;
        pool.reset_peak(gpuQueue());

        c.run(source, destination);
        ASSERT_EQ(clFinish(static_cast<cl_command_queue>(const_cast<void*>(gpuQueue()))), CL_SUCCESS);
        const auto after = pool.stats(gpuQueue());
        const double images = static_cast<double>(after.peak_bytes - held) / kImage;
        EXPECT_LE(images, c.mostImages);
        EXPECT_GE(images, c.leastImages) << "the measure sees what the stage asks for";
        EXPECT_EQ(after.held_bytes, held) << "all of it given back";
    }
}

double meanAbsDifference(const std::vector<float>& a, const std::vector<float>& b) {
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += std::abs(double{a[i]} - double{b[i]});
    return sum / static_cast<double>(a.size());
}

// An export's queue reuses what the film's stages give back (a texture over the memory of a larger
// one where textures lie in host memory): the same pixels (grain, drawn anew for every render, as
// different as two renders keeping nothing), no more held at once than keeping nothing, and nothing
// kept once the film has made its requests.
TEST(IntermediateMemory, AWorkQueueGivesTheSamePixelsHoldingNoMoreAndKeepsNothingAfterTheRun) {
    // Images of 4 MiB, from which device buffers lie over host memory of their own.
    constexpr int kSide = 512;
    State blend = withLight(nothingBuilt());
    blend.output.include = true;
    blend.output.opacity.value = 60.0f;
    State grain = withGrain(withLight(nothingBuilt()));
    grain.grain_options.canvas_size = {static_cast<float>(kSide), static_cast<float>(kSide)};
    const struct {
        const char* name;
        State state;
        bool drawsGrain;
    } cases[] = {{"halation and bloom through an output blend", blend, false},
                 {"grain, halation and bloom", grain, true}};
    const auto source = upload(randomPixels(kSide, kSide, 5), kSide, kSide);
    MemoryPool& pool = MemoryPool::instance();
    const void* queue = gpuQueue();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = [&] {
            const auto destination = blankTexture(kSide, kSide);
            processor::Film(queue, c.state, source, destination, nullptr, false).process();
            pool.finish_requests(queue);
            EXPECT_EQ(clFinish(static_cast<cl_command_queue>(const_cast<void*>(queue))), CL_SUCCESS);
            return download(destination);
        };
        std::vector<float> kept, keptAgain;
        std::uint64_t keptPeak = 0;
        {
            const KeepNothingUnused keepNothing;
            keptAgain = run(); // what a stage keeps for its later runs (a noise tile) is made now
            pool.reset_peak(queue);
            kept = run();
            keptPeak = pool.stats(queue).peak_bytes;
        }
        const std::uint64_t held = pool.stats(queue).held_bytes;
        pool.reset_peak(queue);
        pool.set_work_queue(queue, true);
        const std::uint64_t reuses = pool.stats(queue).reuses;
        const std::vector<float> reused = run();
        const MemoryPool::Stats after = pool.stats(queue);
        pool.set_work_queue(queue, false);
        EXPECT_GT(after.reuses, reuses) << "the later stages took what the earlier gave back";
        EXPECT_LE(after.peak_bytes, keptPeak);
        EXPECT_EQ(after.unused_bytes, 0u);
        EXPECT_EQ(after.held_bytes, held);
        ASSERT_EQ(reused.size(), kept.size());
        if (c.drawsGrain) {
            const double renders = meanAbsDifference(kept, keptAgain);
            EXPECT_GT(renders, 0.0) << "grain is drawn anew";
            EXPECT_NEAR(meanAbsDifference(kept, reused), renders, 0.2 * renders);
        } else {
            EXPECT_EQ(reused, kept);
        }
    }
}

} // namespace
} // namespace lumivant::test
