// The gate cache driven with tiny, distinctly coloured takes and strips (a take or strip is told
// by its colour), and the gate layer the assembler makes from them.
#include "GateFixtures.h"

#include "gpu/TextureTestUtils.h"
#include "overscan/GateCache.h"
#include "overscan/OverscanAssembler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace lumivant::test {
namespace {

using impl::gates_cache;

// An 8-bit PNG component v arrives as v / 256.
constexpr float kByteScale = 256.0f;

// Take or strip i is flat grey 10 (i + 1) with alpha 255.
std::vector<std::vector<std::uint8_t>> numbered(int count, int width, int height) {
    std::vector<std::vector<std::uint8_t>> pngs;
    for (int i = 0; i < count; ++i) {
        const auto v = static_cast<std::uint8_t>(10 * (i + 1));
        pngs.push_back(flatPng(width, height, {v, v, v, 255}));
    }
    return pngs;
}

int numberOf(const std::shared_ptr<TextureHolder>& texture) {
    const HostImage image = download(texture);
    return static_cast<int>(std::lround(image.at(0, 0)[0] * kByteScale / 10.0f)) - 1;
}

TextureDesc target(std::uint64_t width, std::uint64_t height) { return textureDesc(width, height); }

// A fresh cache state: the test gate and Overscan settings of the test's own.
states::Overscan settings(bool staticGate = false) {
    states::Overscan overscan;
    overscan.gate_shape_id = "film_gate_neat_normal";
    overscan.static_gate = staticGate;
    return overscan;
}

struct Drawn {
    std::map<const void*, int> numbers; // split or strip -> its index, read once
    std::vector<std::shared_ptr<const void>> held; // no address is reused while the map names it
    int frame(gates_cache& cache, const TextureDesc& t) {
        const auto split = cache.next_frame(gpuQueue(), t, false);
        held.push_back(split);
        auto [at, fresh] = numbers.try_emplace(split.get(), 0);
        if (fresh)
            at->second = numberOf(split->left);
        return at->second;
    }
    int strip(gates_cache& cache, const TextureDesc& t) {
        const auto strip = cache.next_perforation(gpuQueue(), t, true);
        held.push_back(strip);
        auto [at, fresh] = numbers.try_emplace(strip.get(), 0);
        if (fresh)
            at->second = numberOf(strip->texture);
        return at->second;
    }
};

TEST(GateCache, DrawsTakesAndStripsWithoutRepeats) {
    auto& cache = *gates_cache::instance();
    cache.set_gate(testGate(numbered(3, 8, 4), numbered(4, 4, 4), numbered(2, 4, 4)));
    cache.set_overscan(settings());
    Drawn drawn;
    int last = -1;
    std::set<int> seen;
    for (int i = 0; i < 1000; ++i) {
        const int take = drawn.frame(cache, target(8, 4));
        ASSERT_NE(take, last) << "draw " << i;
        ASSERT_GE(take, 0);
        ASSERT_LT(take, 3);
        seen.insert(take);
        last = take;
    }
    EXPECT_EQ(seen.size(), 3u);

    // OFF: a set of one image always gives it.
    cache.set_gate(testGate(numbered(1, 8, 4), numbered(2, 4, 4), numbered(2, 4, 4)));
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(drawn.frame(cache, target(8, 4)), 0);

    // After every reset the first strip is never 0 in the negative and positive modes.
    auto overscan = settings();
    for (int i = 0; i < 40; ++i) {
        overscan.perforation_mode = i % 2;
        overscan.offset_x.value = static_cast<float>(i);
        cache.set_overscan(overscan);
        ASSERT_NE(drawn.strip(cache, target(4, 4)), 0) << "reset " << i;
    }
}

TEST(GateCache, StaticGateKeepsTheFirstTakeWhileStripsChange) {
    auto& cache = *gates_cache::instance();
    cache.set_gate(testGate(numbered(4, 8, 4), numbered(3, 4, 4), numbered(3, 4, 4)));
    cache.set_overscan(settings(true));
    Drawn drawn;
    const int first = drawn.frame(cache, target(8, 4));
    int lastStrip = drawn.strip(cache, target(4, 4));
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(drawn.frame(cache, target(8, 4)), first);
        const int strip = drawn.strip(cache, target(4, 4));
        ASSERT_NE(strip, lastStrip);
        lastStrip = strip;
    }
}

TEST(GateCache, KeepsOneResultPerQueueAndTargetUntilASettingChanges) {
    auto& cache = *gates_cache::instance();
    cache.set_gate(testGate(numbered(1, 8, 4), numbered(1, 4, 4), numbered(1, 4, 4)));
    auto overscan = settings();
    cache.set_overscan(overscan);
    const auto a = cache.next_frame(gpuQueue(), target(8, 4), false);
    EXPECT_EQ(cache.next_frame(gpuQueue(), target(8, 4), false), a) << "the very same object";
    EXPECT_NE(cache.next_frame(gpuQueue(), target(16, 8), false), a) << "another target size";
    const void* other = gpuPool().get_default_command_queue();
    ASSERT_NE(other, nullptr);
    const auto onOther = cache.next_frame(other, target(8, 4), false);
    EXPECT_NE(onOther, a) << "another queue";
    EXPECT_EQ(onOther->left->get_command_queue(), other);
    gpuPool().return_command_queue(other);

    const std::size_t kept = cache.entry_count();
    ASSERT_GE(kept, 3u);
    overscan.exposure += 0.0009f;
    cache.set_overscan(overscan);
    EXPECT_EQ(cache.entry_count(), kept) << "exposure moved by less than 0.001";
    overscan.offset_x.value += 0.00002f;
    cache.set_overscan(overscan);
    EXPECT_EQ(cache.entry_count(), 0u) << "offset moved by more than 0.00001";
    EXPECT_EQ(cache.held_bytes(), 0u);
    EXPECT_EQ(a->left->get_width(), 2u) << "a result handed out stays valid";
}

TEST(GateCache, CutsTheFittedFrameIntoItsSides) {
    auto& cache = *gates_cache::instance();
    cache.set_gate(testGate({flatPng(4096, 8, {50, 60, 70, 255})}, numbered(1, 4, 8), numbered(1, 4, 8)));
    cache.set_overscan(settings());
    // As tall as the take: the frame as it is, whatever the target's width.
    const auto split = cache.next_frame(gpuQueue(), target(640, 8), false);
    ASSERT_TRUE(split);
    EXPECT_EQ(split->desc.width, 4096u);
    EXPECT_EQ(split->desc.height, 8u);
    EXPECT_EQ(split->left->get_width(), 1024u);
    EXPECT_EQ(split->left->get_height(), 8u);
    EXPECT_EQ(split->right->get_width(), 1024u);
    EXPECT_EQ(split->right->get_height(), 8u);
    EXPECT_EQ(split->top->get_width(), 2048u);
    EXPECT_EQ(split->top->get_height(), 2u);
    EXPECT_EQ(split->bottom->get_width(), 2048u);
    EXPECT_EQ(split->bottom->get_height(), 2u);
    const Texel t = download(split->right).at(5, 3);
    EXPECT_EQ(t[0], 50.0f / kByteScale);
    EXPECT_EQ(t[2], 70.0f / kByteScale);
}

TEST(GateCache, AnUndecodableTakeGivesNothingAndIsNotKept) {
    auto& cache = *gates_cache::instance();
    cache.set_gate(testGate({std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 1, 2, 3}}, numbered(1, 4, 4),
                            numbered(1, 4, 4)));
    cache.set_overscan(settings());
    EXPECT_FALSE(cache.next_frame(gpuQueue(), target(8, 4), false));
    EXPECT_FALSE(cache.next_frame(gpuQueue(), target(8, 4), false));
    EXPECT_EQ(cache.entry_count(), 0u);
}

TEST(GateCache, KeepsDeviceMemoryWithinItsBound) {
    auto& cache = *gates_cache::instance();
    cache.set_gate(testGate(numbered(2, 64, 40), numbered(2, 8, 40), numbered(2, 8, 40)));
    cache.set_overscan(settings());
    // Two of the largest fitted frames below (193 x 120, three quarters kept); twenty would hold
    // several megabytes.
    const std::uint64_t bound = 600'000;
    cache.set_byte_limit(bound);
    for (int i = 0; i < 20; ++i) {
        const auto split = cache.next_frame(gpuQueue(), target(60 + 7 * i, 30 + 3 * i), false);
        ASSERT_TRUE(split);
        ASSERT_LE(cache.held_bytes(), bound) << "render " << i;
    }
    EXPECT_GE(cache.entry_count(), 1u);
    cache.set_byte_limit(gates_cache::kDefaultByteLimit);
}

// The assembler over a 120 x 16 frame: a fully transparent take, and strips 30 wide made of three
// bands ten columns wide: a hole (alpha 1, dark), half-transparent film (alpha 128, light) and
// clear (alpha 0). Checked in each band's middle, away from the strips' softening.
constexpr int kFrameW = 120, kFrameH = 16;
constexpr Rgba8 kHole{51, 51, 51, 255}, kHalf{204, 204, 204, 128}, kClear{0, 0, 0, 0};

std::vector<std::uint8_t> bandedStrip() {
    return pngOf(30, kFrameH, [](int x, int) { return x < 10 ? kHole : x < 20 ? kHalf : kClear; });
}

struct Band {
    int column; // of the strip
    Rgba8 colour;
};
constexpr Band kBands[] = {{4, kHole}, {5, kHole}, {14, kHalf}, {15, kHalf}, {24, kClear}};

std::shared_ptr<OverscanAssembler::GateLayer> assemble(bool left, bool right, float perforationExposure,
                                                       const states::Overscan& overscan) {
    auto gate = testGate({flatPng(kFrameW, kFrameH, kClear)}, {bandedStrip()}, {bandedStrip()});
    gate->negative_perforation.left = gate->positive_perforation.left = left;
    gate->negative_perforation.right = gate->positive_perforation.right = right;
    gate->perforation_exposure = perforationExposure;
    return OverscanAssembler(emptyTexture(kFrameW, kFrameH), gate, overscan).assemble();
}

TEST(OverscanAssembler, DrawsTheStripsOnTheGatesSides) {
    struct Case {
        const char* name;
        bool left, right, flip;
        std::int32_t mode;
        bool drawnLeft, drawnRight;
    };
    const Case cases[] = {
        {"both sides", true, true, false, 0, true, true},
        {"one side (Super 8mm): left only", true, false, false, 0, true, false},
        {"one side under flip: right only", true, false, true, 0, false, true},
        {"both sides under flip keep both", true, true, true, 1, true, true},
        {"perforation off: no strips, mask 1 everywhere", true, true, false, 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto overscan = settings();
        overscan.flip = c.flip;
        overscan.perforation_mode = c.mode;
        const auto layer = assemble(c.left, c.right, 0.0f, overscan);
        ASSERT_TRUE(layer);
        const HostImage frame = download(layer->frame);
        const HostImage mask = download(layer->mask);
        ASSERT_EQ(frame.width, static_cast<std::uint64_t>(kFrameW));
        for (const Band& band : kBands) {
            // The left strip as stored from the left edge; the right one mirrored: strip column
            // s at frame column W - s.
            for (const auto& [x, drawn] : {std::pair{band.column, c.drawnLeft}, {kFrameW - band.column, c.drawnRight}}) {
                const float alpha = drawn ? band.colour[3] / kByteScale : 0.0f;
                for (int y = 0; y < kFrameH; ++y) {
                    ASSERT_NEAR(mask.at(x, y)[0], 1.0f - alpha, 1e-3f) << "mask at " << x << "," << y;
                    ASSERT_EQ(mask.at(x, y)[3], 1.0f);
                    ASSERT_NEAR(frame.at(x, y)[3], alpha, 1e-3f) << "layer alpha at " << x << "," << y;
                    if (alpha > 0.0f) {
                        ASSERT_NEAR(frame.at(x, y)[1], band.colour[1] / kByteScale, 1e-3f) << x << "," << y;
                    }
                }
            }
        }
        // Between the strips the layer is clear and the mask 1.
        EXPECT_EQ(frame.at(60, 8), (Texel{0.0f, 0.0f, 0.0f, 0.0f}));
        EXPECT_EQ(mask.at(60, 8), (Texel{1.0f, 1.0f, 1.0f, 1.0f}));
    }
}

TEST(OverscanAssembler, ExposureActsOnTheLayer) {
    struct Case {
        const char* name;
        float exposure, perforationExposure;
        float hole, half; // expected grey of the dark and of the light band
    };
    const float dark = 51.0f / kByteScale, light = 204.0f / kByteScale;
    const Case cases[] = {
        {"no exposure", 0.0f, 0.0f, dark, light},
        {"-1 darkens only pixels of luma below 0.5", -1.0f, 0.0f, dark / 2.0f, light},
        {"the gate's own +1 brightens every pixel, clamped at 1", 0.0f, 1.0f, 2.0f * dark, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto overscan = settings();
        overscan.exposure = c.exposure;
        const auto layer = assemble(true, true, c.perforationExposure, overscan);
        ASSERT_TRUE(layer);
        const HostImage frame = download(layer->frame);
        EXPECT_NEAR(frame.at(4, 5)[0], c.hole, 1e-3f);
        EXPECT_NEAR(frame.at(14, 5)[0], c.half, 1e-3f);
        EXPECT_NEAR(frame.at(14, 5)[3], 128.0f / kByteScale, 1e-3f) << "alpha untouched";
    }
}

} // namespace
} // namespace lumivant::test
