// The film filter's chains: what exists for which built flags, what runs for which enabled
// flags, the pass-through of an empty chain, the Cineon print transform and the output blend.
#include "FilmFixtures.h"

#include "gpu/CLut.h"
#include "gpu/Function.h"
#include "gpu/MemoryHolder.h"
#include "gpu/MemoryPool.h"
#include "gpu/PassKernel.h"
#include "gpu/StreamTransform.h"
#include "gpu/TransformTypes.h"
#include "gpu/ViewPortHolder.h"
#include "processor/Base.h"
#include "processor/ChainRules.h"
#include "processor/ClippingColorsKernel.h"
#include "processor/FalseColorsKernel.h"
#include "processor/ColorHeadKernel.h"
#include "processor/FilmDamageKernel.h"
#include "processor/FilmBloomKernel.h"
#include "processor/FilmGrainKernel.h"
#include "processor/FilmHalationBloomMixer.h"
#include "processor/FilmHalationKernel.h"
#include "overscan/OverscanKernel.h"
#include "processor/CineonPrintSpace.h"
#include "processor/Film.h"
#include "processor/FilmStages.h"
#include "processor/FilmProfileKernel.h"
#include "processor/OutputBlendKernel.h"
#include "processor/PointwiseCubeKernel.h"
#include "processor/PointwiseRunKernel.h"
#include "processor/Post.h"
#include "processor/VignetteKernel.h"
#include "support/GpuTestEnvironment.h"
#include "app/ParallelLoop.h"
#include "gpu/LaunchPriority.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <optional>
#include <ostream>
#include <tuple>

namespace lumivant::processor {
// Failures print the slots by name.
void PrintTo(const Chain::Slot& slot, std::ostream* out) {
    *out << "{\"" << slot.name << "\", " << (slot.enabled ? "on" : "off") << "}";
}
} // namespace lumivant::processor

namespace lumivant::test {
namespace {

using processor::Base;
using Slots = std::vector<Base::Slot>;

TEST(FilmFilter, NothingBuiltCopiesTheSourceBitForBit) {
    const State state = nothingBuilt();
    const auto pixels = randomPixels(37, 23, 7);
    auto source = upload(pixels, 37, 23);
    auto destination = blankTexture(37, 23);
    processor::Film film(gpuQueue(), state, source, destination, nullptr, true);
    EXPECT_EQ(film.get_name(), "Film Filter");
    EXPECT_EQ(film.base()->item_count(), 0u);
    EXPECT_EQ(film.post()->item_count(), 0u);
    film.process();
    const auto out = download(destination);
    ASSERT_EQ(out.size(), pixels.size());
    EXPECT_EQ(std::memcmp(out.data(), pixels.data(), pixels.size() * sizeof(float)), 0);
}

// A State with the sections this chain builds and the film effects switched as the case says.
State builtState() {
    State s = nothingBuilt();
    s.input.include = true;
    s.input.camera.include = true;
    s.input.ca_reduction.include = true;
    s.film_compression.include = true;
    s.vignette_options.include = true;
    s.film.include = true;
    s.print_options.include = true;
    s.print_options.print_media.include = true;
    s.print_options.color_head.include = true;
    s.expand.include = true;
    s.output.include = true;
    s.grain_options.include = true;
    s.halation_options.include = true;
    s.bloom_options.include = true;
    s.overscan.include = true;
    s.film_damage.include = true;
    return s;
}

// Film, print, expand and grain switched off (the other film effects keep their defaults).
void switchFilmEffectsOff(State& s) {
    s.film.enabled = false;
    s.print_options.enabled = false;
    s.expand.enabled = false;
    s.grain_options.enabled = false;
}

// The given stages in chain order, those named enabled.
template <std::size_t N>
Slots slotsOf(const std::string_view (&stages)[N], std::initializer_list<std::string_view> enabled) {
    for (std::string_view name : enabled)
        if (std::find(std::begin(stages), std::end(stages), name) == std::end(stages))
            throw std::invalid_argument("not a stage of the chain: " + std::string(name));
    Slots slots;
    for (std::string_view stage : stages)
        slots.push_back({std::string(stage), std::find(enabled.begin(), enabled.end(), stage) != enabled.end()});
    return slots;
}

// A base chain built with every section: its stages in chain order, those named enabled.
Slots everyStage(std::initializer_list<std::string_view> enabled) {
    static constexpr std::string_view stages[] = {
        "input transform",
        "source boost",
        "camera profile",
        "chromatic aberration reduction",
        "white balance",
        "film compression",
        "halation and bloom mixer",
        "vignette",
        "overscan",
        "film grain",
        "scan grain",
        "film print",
        "film normalize",
        "film profile",
        "print profile",
        "cineon print transform",
        "film expand",
        "colour head",
        "film damage",
        "film saturation",
        "output transform",
    };
    return slotsOf(stages, enabled);
}

// A post chain built with every section (and the input section for the overlay transforms).
Slots everyPostStage(std::initializer_list<std::string_view> enabled) {
    static constexpr std::string_view stages[] = {"output blend",  "gate weave",       "input transform",
                                                  "false colours", "clipping colours", "output transform"};
    return slotsOf(stages, enabled);
}

TEST(BaseChain, CompositionForStates) {
    struct Case {
        const char* name;
        std::function<void(State&)> edit;
        Slots expected;
    };
    const Case cases[] = {
        {"defaults: film, print, expand, grain, halation and bloom on, print profile missing, colour head off",
         [](State&) {},
         everyStage({"input transform", "halation and bloom mixer", "film grain", "film print", "film normalize",
                     "film profile", "film expand", "film saturation", "output transform"})},
        {"camera space with the camera stage disabled",
         [](State& s) {
             s.input.space.type = 30;
             s.input.camera.enabled = false;
         },
         everyStage({"input transform", "halation and bloom mixer", "film grain", "film print", "film normalize",
                     "film profile", "film expand", "film saturation", "output transform"})},
        {"camera space with the camera stage enabled, print profile present, Cineon print space",
         [](State& s) {
             s.input.space.type = 30;
             s.print_options.print_media.profile.is_exist = true;
             s.print_options.cineon_print_space = true;
         },
         everyStage({"input transform", "camera profile", "halation and bloom mixer", "film grain", "film print",
                     "film normalize", "film profile", "print profile", "cineon print transform", "film expand",
                     "film saturation", "output transform"})},
        {"Cineon print space while print is disabled",
         [](State& s) {
             s.print_options.enabled = false;
             s.print_options.print_media.profile.is_exist = true;
             s.print_options.cineon_print_space = true;
         },
         everyStage({"input transform", "halation and bloom mixer", "film grain", "film normalize", "film profile",
                     "film expand", "output transform"})},
        {"input enabled: source boost and white balance run, compression and colour head on",
         [](State& s) {
             s.input.enabled = true;
             s.film_compression.enabled = true;
             s.print_options.color_head.enabled = true;
         },
         everyStage({"input transform", "source boost", "white balance", "film compression", "halation and bloom mixer",
                     "film grain", "film print", "film normalize", "film profile", "film expand", "colour head",
                     "film saturation", "output transform"})},
        {"film breath drives print, colour head and saturation while print is off",
         [](State& s) {
             s.print_options.enabled = false;
             s.film_breath.enabled = true;
         },
         everyStage({"input transform", "halation and bloom mixer", "film grain", "film print", "film normalize",
                     "film profile", "film expand", "colour head", "film saturation", "output transform"})},
        {"film profile without the normalize flag", [](State& s) { s.film.profile.normalize = false; },
         everyStage({"input transform", "halation and bloom mixer", "film grain", "film print", "film profile",
                     "film expand", "film saturation", "output transform"})},
        {"linear print medium: normalize follows the film alone",
         [](State& s) {
             s.print_options.print_media.profile.id = "linear";
             s.film.profile.normalize = false;
         },
         everyStage({"input transform", "halation and bloom mixer", "film grain", "film print", "film normalize",
                     "film profile", "film expand", "film saturation", "output transform"})},
        // The mixer keeps the flag it joined with while neither of its effects is on.
        {"every effect off, input in the reference space", [](State& s) { switchFilmEffectsOff(s); },
         everyStage({"halation and bloom mixer"})},
        {"every effect off, input in another space",
         [](State& s) {
             switchFilmEffectsOff(s);
             s.input.space.id = "by_pass";
         },
         everyStage({"input transform", "halation and bloom mixer", "output transform"})},
        {"space transforms switched off",
         [](State& s) {
             s.input.space_active = false;
             s.output.space_active = false;
         },
         everyStage({"halation and bloom mixer", "film grain", "film print", "film normalize", "film profile",
                     "film expand", "film saturation"})},
        {"scan grain",
         [](State& s) {
             s.grain_options.type = 1;
             s.halation_options.enabled = true;
         },
         everyStage({"input transform", "halation and bloom mixer", "scan grain", "film print", "film normalize",
                     "film profile", "film expand", "film saturation", "output transform"})},
        {"a grain type of neither kind", [](State& s) { s.grain_options.type = 2; },
         everyStage({"input transform", "halation and bloom mixer", "film print", "film normalize", "film profile",
                     "film expand", "film saturation", "output transform"})},
        {"halation built without bloom: halation in the mixer's place",
         [](State& s) {
             s = nothingBuilt();
             s.halation_options.include = true;
             s.halation_options.enabled = true;
             s.grain_options.include = true;
             s.grain_options.enabled = false;
         },
         {{"halation", true}, {"film grain", false}, {"scan grain", false}}},
        {"bloom built without halation, switched off",
         [](State& s) {
             s = nothingBuilt();
             s.bloom_options.include = true;
             s.bloom_options.enabled = false;
         },
         {{"bloom", false}}},
        {"chromatic aberration reduction and vignette enabled",
         [](State& s) {
             s.input.ca_reduction.enabled = true;
             s.vignette_options.enabled = true;
         },
         everyStage({"input transform", "chromatic aberration reduction", "halation and bloom mixer", "vignette",
                     "film grain", "film print", "film normalize", "film profile", "film expand", "film saturation",
                     "output transform"})},
        {"vignette enabled inside an enabled overscan: the overscan stage draws it",
         [](State& s) {
             s.vignette_options.enabled = true;
             s.overscan.enabled = true;
         },
         everyStage({"input transform", "halation and bloom mixer", "overscan", "film grain", "film print",
                     "film normalize", "film profile", "film expand", "film saturation", "output transform"})},
        {"input without camera section, no print medium: white balance without source boost",
         [](State& s) {
             s.input.camera.include = false;
             s.print_options.print_media.include = false;
             s.input.enabled = true;
         },
         {{"input transform", true},
          {"chromatic aberration reduction", false},
          {"white balance", true},
          {"film compression", false},
          {"halation and bloom mixer", true},
          {"vignette", false},
          {"overscan", false},
          {"film grain", true},
          {"scan grain", false},
          {"film print", true},
          {"film normalize", true},
          {"film profile", true},
          {"film expand", true},
          {"colour head", false},
          {"film damage", false},
          {"film saturation", true},
          {"output transform", true}}},
        {"chromatic aberration reduction without the input section",
         [](State& s) {
             s = nothingBuilt();
             s.input.ca_reduction.include = true;
         },
         {}},
        {"only the camera section built: transforms without the camera stage",
         [](State& s) {
             s = nothingBuilt();
             s.input.camera.include = true;
         },
         {{"input transform", true}, {"output transform", true}}},
        {"only film breath built: colour head and saturation, joining as their rules say",
         [](State& s) {
             s = nothingBuilt();
             s.film_breath.include = true;
             s.film_breath.enabled = true;
         },
         {{"colour head", true}, {"film saturation", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        State state = builtState();
        c.edit(state);
        Base base(gpuQueue(), state, nullptr, nullptr);
        base.update(state);
        EXPECT_EQ(base.get_name(), "Base Filter");
        EXPECT_EQ(base.slots(), c.expected);
    }
}

TEST(BaseChain, UpdateSwitchesWithoutRebuilding) {
    State state = builtState();
    Base base(gpuQueue(), state, nullptr, nullptr);
    base.update(state);
    const auto film = base.film_profile();
    state.film.enabled = false;
    base.update(state);
    EXPECT_EQ(base.film_profile(), film);
    EXPECT_EQ(base.item_count(), 21u);
    EXPECT_FALSE(base.is_enabled(static_cast<std::size_t>(base.index_of(film))));
}

TEST(BaseChain, ColourHeadJoinsDisabledUntilTheFirstUpdate) {
    State state = builtState();
    state.print_options.color_head.enabled = true;
    Base base(gpuQueue(), state, nullptr, nullptr);
    const auto head = base.stage("colour head");
    ASSERT_TRUE(head);
    EXPECT_FALSE(base.is_enabled(static_cast<std::size_t>(base.index_of(head))));
    base.update(state);
    EXPECT_TRUE(base.is_enabled(static_cast<std::size_t>(base.index_of(head))));
}

// A chain of some of the base chain's rows, updated as the base chain is.
class PartOfBase : public processor::Chain {
public:
    using Chain::Chain;
    void update(const State& state) { update_stages(state, nullptr); }
};

const processor::Stage& baseRow(std::string_view slot) {
    const auto& rows = processor::base_stages();
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.slot == slot; });
    if (row == rows.end()) throw std::invalid_argument("no row " + std::string(slot));
    return *row;
}

// The film profile is refreshed only together with the normalize stage before it.
TEST(BaseChain, FilmProfileRefreshGoesWithTheNormalizeStage) {
    State state = nothingBuilt();
    state.film.include = true;
    State edited = state;
    edited.film.iso_index = 1.5f;
    for (const bool withNormalize : {false, true}) {
        SCOPED_TRACE(withNormalize ? "with normalize" : "without normalize");
        std::vector<processor::Stage> rows;
        if (withNormalize) rows.push_back(baseRow("film normalize"));
        rows.push_back(baseRow("film profile"));
        PartOfBase chain("Rows", rows, gpuQueue(), state, nullptr, nullptr);
        chain.update(edited);
        EXPECT_EQ(chain.stage<FilmProfileKernel>("film profile")->get_record().iso_index, withNormalize ? 1.5f : 0.0f);
    }
}

// While overscan is off the region-aware stages take the view-port holder as they are refreshed:
// the mixer only while one of its effects is on, scan grain never.
TEST(BaseChain, ViewportReachesTheRegionAwareStages) {
    const auto holder =
        std::make_shared<ViewPortHolder>(ViewPortHolder::Pair{0.25f, 0.25f}, ViewPortHolder::Pair{0.5f, 0.5f},
                                         ViewPortHolder::Pair{4000, 3000}, ViewPortHolder::Pair{800, 600});
    struct Case {
        const char* name;
        std::function<void(State&)> edit;
        const char* slot;
        bool takes;
    };
    const auto only = [](bool halation, bool bloom) {
        return [=](State& s) {
            s = nothingBuilt();
            s.halation_options.include = halation;
            s.bloom_options.include = bloom;
            s.grain_options.include = true;
            s.halation_options.enabled = s.bloom_options.enabled = true;
        };
    };
    const Case cases[] = {
        {"mixer with both effects off", [](State& s) { s.halation_options.enabled = s.bloom_options.enabled = false; },
         "halation and bloom mixer", false},
        {"mixer with bloom on", [](State& s) { s.bloom_options.enabled = true; }, "halation and bloom mixer", true},
        {"halation", only(true, false), "halation", true},
        {"bloom", only(false, true), "bloom", true},
        {"film grain", [](State&) {}, "film grain", true},
        {"scan grain", [](State& s) { s.grain_options.type = 1; }, "scan grain", false},
        {"film damage", [](State&) {}, "film damage", true},
        {"halation under overscan",
         [&](State& s) {
             only(true, false)(s);
             s.overscan.enabled = true;
         },
         "halation", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        State state = builtState();
        c.edit(state);
        Base base(gpuQueue(), state, nullptr, nullptr);
        base.set_mask_texture(holder);
        base.update(state);
        ASSERT_TRUE(base.stage(c.slot));
        EXPECT_EQ(base.stage(c.slot)->get_viewport() == holder, c.takes);
    }
}

// The mask a stage holds from the overscan stage, by slot; empty for a stage that takes none.
std::shared_ptr<TextureHolder> overscanMaskOf(const Base& base, std::string_view slot) {
    if (auto k = base.stage<FilmDamageKernel>(slot)) return k->get_overscan_mask();
    if (auto k = base.stage<HalationBloomMixer>(slot)) return k->get_overscan_mask();
    if (auto k = base.stage<WorkingCopyKernel>(slot)) return k->get_mask();
    if (auto k = base.stage<FilmGrainKernel>(slot)) return k->get_mask();
    if (auto k = base.stage<ColorHeadKernel>(slot)) return k->get_overscan_mask();
    return nullptr;
}

void dropOverscanMasks(const Base& base) {
    if (auto k = base.stage<FilmDamageKernel>("film damage")) k->set_overscan_mask(nullptr);
    if (auto k = base.stage<HalationBloomMixer>("halation and bloom mixer")) k->set_overscan_mask(nullptr);
    if (auto k = base.stage<WorkingCopyKernel>("halation")) k->set_overscan_mask(nullptr);
    if (auto k = base.stage<WorkingCopyKernel>("bloom")) k->set_overscan_mask(nullptr);
    if (auto k = base.stage<FilmGrainKernel>("film grain")) k->set_overscan_mask(nullptr);
    if (auto k = base.stage<ColorHeadKernel>("colour head")) k->set_overscan_mask(nullptr);
}

TEST(BaseChain, OverscanMaskListenersInTheirOrder) {
    struct Case {
        const char* name;
        std::function<void(State&)> edit;
        std::vector<std::string_view> heard; // the listeners' stages, in registration order
    };
    const Case cases[] = {
        {"every taker built", [](State&) {}, {"film damage", "halation and bloom mixer", "film grain", "colour head"}},
        {"halation alone, no damage",
         [](State& s) {
             s.bloom_options.include = false;
             s.film_damage.include = false;
         },
         {"halation", "film grain", "colour head"}},
        {"bloom alone, no grain, no colour head",
         [](State& s) {
             s.halation_options.include = false;
             s.grain_options.include = false;
             s.print_options.color_head.include = false;
         },
         {"film damage", "bloom"}},
        {"no taker",
         [](State& s) {
             s = nothingBuilt();
             s.overscan.include = true;
         },
         {}},
    };
    const std::string_view takers[] = {"film damage", "halation and bloom mixer", "halation", "bloom", "film grain",
                                       "colour head"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        State state = builtState();
        c.edit(state);
        state.overscan.enabled = true;
        Base base(gpuQueue(), state, nullptr, nullptr);
        base.update(state);
        const auto overscan = base.stage<OverscanKernel>("overscan");
        ASSERT_TRUE(overscan);
        overscan->set_mask(blankTexture(4, 4));
        // Each listener hands the mask to one stage: which one, listener by listener.
        std::vector<std::string_view> heard;
        for (const auto& listener : overscan->get_listeners()) {
            dropOverscanMasks(base);
            listener();
            for (const auto slot : takers)
                if (overscanMaskOf(base, slot) == overscan->get_mask()) heard.push_back(slot);
        }
        EXPECT_EQ(heard, c.heard);
    }
}

TEST(BaseChain, TheOverscanStagePublishesItsMaskAsItRuns) {
    State state = builtState();
    state.overscan.enabled = true;
    Base base(gpuQueue(), state, nullptr, nullptr);
    base.update(state);
    const auto overscan = base.stage<OverscanKernel>("overscan");
    overscan->process(upload(randomPixels(64, 48, 3), 64, 48), blankTexture(64, 48));
    ASSERT_TRUE(overscan->get_mask());
    EXPECT_EQ(overscan->get_mask()->get_width(), 64u);
    // The stages after it use it in this run; the mixer, before it, in the next.
    for (const auto slot : {"film damage", "halation and bloom mixer", "film grain", "colour head"})
        EXPECT_EQ(overscanMaskOf(base, slot), overscan->get_mask()) << slot;
}

TEST(BaseChain, NormalizeRule) {
    struct Case {
        const char* media;
        bool film, print, normalize, expected;
    };
    for (const Case& c : {Case{"linear", true, false, false, true}, Case{"linear", false, true, true, false},
                          Case{"paper", true, false, true, true}, Case{"paper", false, true, true, true},
                          Case{"paper", false, false, true, false}, Case{"paper", true, true, false, false}}) {
        State s;
        s.print_options.print_media.profile.id = c.media;
        s.film.enabled = c.film;
        s.print_options.enabled = c.print;
        s.film.profile.normalize = c.normalize;
        EXPECT_EQ(processor::rules::film_normalize(s), c.expected) << c.media << c.film << c.print << c.normalize;
    }
}

TEST(ChainRules, StagesThatJoinLater) {
    namespace rules = processor::rules;
    State s;
    s.grain_options.enabled = true;
    for (const auto& [type, film, scan] : {std::tuple{0, true, false}, {1, false, true}, {2, false, false}}) {
        s.grain_options.type = type;
        EXPECT_EQ(rules::film_grain(s), film) << type;
        EXPECT_EQ(rules::scan_grain(s), scan) << type;
    }
    s.grain_options.enabled = false;
    s.grain_options.type = 0;
    EXPECT_FALSE(rules::film_grain(s));

    // The mixer is switched on by either effect and otherwise left as it was.
    s.halation_options.enabled = s.bloom_options.enabled = false;
    EXPECT_FALSE(rules::halation_bloom_mixer(s).has_value());
    s.bloom_options.enabled = true;
    EXPECT_EQ(rules::halation_bloom_mixer(s), std::optional<bool>(true));

    // Overscan draws the vignette itself and keeps the viewport from the region-aware stages.
    s.vignette_options.enabled = true;
    s.overscan.enabled = false;
    EXPECT_TRUE(rules::vignette(s));
    EXPECT_TRUE(rules::viewport_to_kernels(s));
    s.overscan.enabled = true;
    EXPECT_FALSE(rules::vignette(s));
    EXPECT_FALSE(rules::viewport_to_kernels(s));

    // Film breath drives print, saturation and colour head even with print off.
    s.print_options.enabled = false;
    s.print_options.color_head.enabled = false;
    s.film_breath.enabled = false;
    EXPECT_FALSE(rules::film_print(s) || rules::film_saturation(s) || rules::color_head(s));
    s.film_breath.enabled = true;
    EXPECT_TRUE(rules::film_print(s) && rules::film_saturation(s) && rules::color_head(s));

    // Any film effect: every effect off keeps the transforms only for another input space.
    State off;
    switchFilmEffectsOff(off);
    EXPECT_FALSE(rules::any_film_effect(off));
    off.vignette_options.enabled = true;
    EXPECT_TRUE(rules::any_film_effect(off));
}

TEST(PostChain, OverlayTransformsFollowEitherOverlay) {
    State s;
    for (bool falseColours : {false, true})
        for (bool clipping : {false, true}) {
            s.output.false_colors.enabled = falseColours;
            s.output.clipping_colors.enabled = clipping;
            EXPECT_EQ(processor::rules::overlay_transforms(s), falseColours || clipping);
        }
}

TEST(PostChain, OutputBlendMixesWithTheOriginalByOpacity) {
    const auto processed = randomPixels(16, 8, 1);
    const auto original = randomPixels(16, 8, 2);
    auto processedTexture = upload(processed, 16, 8);
    auto originalTexture = upload(original, 16, 8);
    State state = nothingBuilt();
    state.output.include = true;
    for (float opacity : {0.0f, 40.0f, 100.0f}) {
        state.output.opacity.value = opacity;
        auto destination = blankTexture(16, 8);
        processor::Post post(gpuQueue(), state, processedTexture, originalTexture, destination, true);
        post.update(state);
        post.process(true);
        const auto out = download(destination);
        const float o = opacity / 100.0f;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const float expected = (i % 4 == 3) ? original[i] : original[i] + (processed[i] - original[i]) * o;
            ASSERT_NEAR(out[i], expected, 1e-6f) << "opacity " << opacity << " at " << i;
        }
    }
}

TEST(PostChain, OutputBlendResamplesAnOriginalOfAnotherSize) {
    std::vector<float> flat(4 * 4 * 4, 0.25f);
    auto original = upload(flat, 4, 4);
    auto processed = upload(randomPixels(9, 7, 3), 9, 7);
    auto destination = blankTexture(9, 7);
    State state = nothingBuilt();
    state.output.include = true;
    state.output.opacity.value = 0.0f;
    OutputBlendKernel blend(gpuQueue(), state, original, processed, destination, true);
    blend.process();
    for (float v : download(destination))
        ASSERT_NEAR(v, 0.25f, 1e-6f);
}

TEST(FilmFilter, SetSourceAlsoChangesTheUnprocessedImage) {
    State state = nothingBuilt();
    state.output.include = true;
    state.output.opacity.value = 0.0f; // the output is the unprocessed image alone
    auto first = upload(randomPixels(8, 8, 4), 8, 8);
    const auto secondPixels = randomPixels(8, 8, 5);
    auto second = upload(secondPixels, 8, 8);
    auto destination = blankTexture(8, 8);
    processor::Film film(gpuQueue(), state, first, destination, nullptr, true);
    film.set_source(second);
    EXPECT_EQ(film.post()->output_blend()->get_original(), second);
    film.process();
    const auto out = download(destination);
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], secondPixels[i], 1e-6f);
}

// The renderer makes a film per render: after the first render of a size, its intermediates come
// from the memory pool; the same film run again creates no device memory at all.
TEST(FilmFilter, RendersOfTheSameSizeAllocateNothingAfterTheFirst) {
    State state = builtState();
    switchFilmEffectsOff(state);
    state.input.space.id = "by_pass"; // the colour-space transforms and the output blend run
    state.output.opacity.value = 60.0f;
    auto source = upload(randomPixels(40, 24, 9), 40, 24);
    auto first = blankTexture(40, 24);
    auto second = blankTexture(40, 24);
    processor::Film(gpuQueue(), state, source, first, nullptr, true).process();

    MemoryPool& pool = MemoryPool::instance();
    const auto before = pool.stats(gpuQueue());
    processor::Film film(gpuQueue(), state, source, second, nullptr, true);
    ASSERT_GT(film.base()->item_count(), 0u);
    film.process();
    EXPECT_EQ(pool.stats(gpuQueue()).allocations, before.allocations);
    EXPECT_GT(pool.stats(gpuQueue()).reuses, before.reuses);
    EXPECT_EQ(download(second), download(first));

    const auto allocations = device_allocation_count();
    film.process();
    EXPECT_EQ(device_allocation_count(), allocations);
    EXPECT_EQ(download(second), download(first));
}

// Every pointwise stage of the base chain built and changing the image.
State everyPointwiseStage() {
    State pointwise = nothingBuilt();
    pointwise.input.include = true;
    pointwise.input.camera.include = true;
    pointwise.film_compression.include = true;
    pointwise.film.include = true; // no profile installed: the profile stage copies
    pointwise.print_options.include = true;
    pointwise.print_options.color_head.include = true;
    pointwise.expand.include = true;
    pointwise.input.space.id = "by_pass"; // keeps the colour-space transforms
    pointwise.input.enabled = true;
    pointwise.input.wb.temperature.value = 30.0f;
    pointwise.film_compression.enabled = true;
    pointwise.print_options.exposure = 1.0f;
    pointwise.print_options.saturation.value = 70.0f;
    pointwise.print_options.color_head.enabled = true;
    pointwise.print_options.color_head.yellow.value = 20.0f;
    pointwise.expand.enabled = true;
    pointwise.expand.blacks.value = 5.0f;
    return pointwise;
}

// An input space with a transfer curve (a plain 2.2 power), so that the input and output
// transforms change the image.
ColorSpace power22Space() {
    ColorSpace space;
    space.id = "power_22";
    space.name = "Power 2.2";
    space.transform_func.is_identity = 0;
    LMVT_GammaParameters& g = space.transform_func.gamma;
    g.enabled = 1;
    g.base = 1.0f / 2.2f;
    g.lin_side_coeff = 1.0f;
    g.lin_side_slope = 1.0f;
    return space;
}

// Consecutive enabled pointwise stages run as one launch; a disabled stage or a profile stage
// without its cubes inside a run is skipped, a stage that is not pointwise ends the run, and a
// pointwise stage alone runs its own kernel. Each way gives what the stages give one by one.
TEST(BaseChain, FusedRunsGiveWhatTheStagesGiveOneByOne) {
    State pointwise = everyPointwiseStage();
    pointwise.input.space = power22Space();

    struct Case {
        const char* name;
        std::function<void(State&)> change;
        bool fewerLaunches;
    };
    const Case cases[] = {
        {"every pointwise stage on", [](State&) {}, true},
        {"film compression off inside the run", [](State& s) { s.film_compression.enabled = false; }, true},
        {"vignette between two runs",
         [](State& s) {
             s.vignette_options.include = true;
             s.vignette_options.enabled = true;
         },
         true},
        {"white balance alone",
         [](State& s) {
             s = nothingBuilt();
             s.input.include = true;
             s.input.enabled = true;
             s.input.space_active = false; // no colour-space transforms around it
             s.output.space_active = false;
             s.input.wb.tint.value = -40.0f;
         },
         false},
    };
    const bool fusedBefore = processor::pointwise_runs();
    // The fused runs as they evaluate the stages (their cubes have a test of their own).
    const bool cubesBefore = processor::colour_cubes();
    processor::set_colour_cubes(false);
    // The fused kernel takes a row in strips of pixels: 21 wide ends each row in a part strip.
    for (const auto& [width, height] : {std::pair{24, 16}, std::pair{21, 3}}) {
        const auto pixels = randomPixels(width, height, 21);
        auto source = upload(pixels, width, height);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(width) + " wide");
            State state = pointwise;
            c.change(state);
            std::vector<float> results[2];
            std::uint64_t launches[2] = {};
            for (const bool fused : {false, true}) {
                processor::set_pointwise_runs(fused);
                auto destination = blankTexture(width, height);
                processor::Film film(gpuQueue(), state, source, destination, nullptr, true);
                const auto before = Function::launch_count();
                film.process();
                launches[fused] = Function::launch_count() - before;
                results[fused] = download(destination);
            }
            processor::set_pointwise_runs(fusedBefore);
            EXPECT_NE(results[0], pixels);
            ASSERT_EQ(results[1].size(), results[0].size());
            for (std::size_t i = 0; i < results[0].size(); ++i)
                ASSERT_NEAR(results[1][i], results[0][i], 2e-6f) << "at " << i;
            if (c.fewerLaunches)
                EXPECT_LT(launches[1], launches[0]);
            else
                EXPECT_EQ(launches[1], launches[0]);
        }
    }
    processor::set_colour_cubes(cubesBefore);
}

// A film that runs again, with its look updated or the cubes switched off, after a run that baked
// a cube: the run that bakes none runs every one of its stages, as a fresh film's stages one by one.
TEST(BaseChain, ARunWithoutACubeAfterOneWithACubeRunsEveryStage) {
    const bool fusedBefore = processor::pointwise_runs();
    const bool cubesBefore = processor::colour_cubes();
    State baking = everyPointwiseStage();
    baking.input.space = power22Space();
    // Expand and the colour head alone: the one pure colour stage of the run bakes no cube.
    State notBaking = baking;
    notBaking.input.enabled = false;
    notBaking.input.space_active = false;
    notBaking.output.space_active = false;
    notBaking.film_compression.enabled = false;
    notBaking.print_options.enabled = false;
    struct Case {
        const char* name;
        const State& second;
        bool cubes;
    };
    const Case cases[] = {{"updated to a look that bakes none", notBaking, true},
                          {"the same look with the cubes off", baking, false}};
    constexpr int width = 21, height = 5;
    const auto pixels = randomPixels(width, height, 13);
    auto source = upload(pixels, width, height);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        processor::set_pointwise_runs(false);
        auto reference = blankTexture(width, height);
        processor::Film(gpuQueue(), c.second, source, reference, nullptr, true).process();

        processor::set_pointwise_runs(true);
        processor::set_colour_cubes(true);
        auto destination = blankTexture(width, height);
        processor::Film film(gpuQueue(), baking, source, destination, nullptr, true);
        film.process();
        processor::set_colour_cubes(c.cubes);
        film.update(c.second);
        film.process();
        processor::set_colour_cubes(cubesBefore);
        processor::set_pointwise_runs(fusedBefore);

        const auto expected = download(reference);
        const auto out = download(destination);
        EXPECT_NE(expected, pixels);
        ASSERT_EQ(out.size(), expected.size());
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR(out[i], expected[i], 2e-6f) << "at " << i;
    }
}

// A fused run that ends the base chain takes the post chain's output blend as its last step: one
// launch less, and what the blend stage gives after the run, at every column of rows that end in
// a part strip, for opacities below 1 and above 0, for pixels that are not opaque (the blend keeps
// the unprocessed alpha), and whether the film works on its destination, in place on its source,
// or on a texture of its own for a destination of another size (the blend then copies the blended
// image on). A run that does not end the chain (a lone pointwise stage after it runs its own
// kernel), or that writes over the unprocessed image (a film in place on its source), leaves the
// blend to its own stage.
TEST(FilmFilter, ABlendTakenByTheLastRunGivesWhatTheBlendStageGives) {
    const bool foldedBefore = processor::blend_in_runs();
    struct Case {
        const char* name;
        int width, height;
        float opacity;
        enum { destination, in_place, other_size } target;
        bool damageLast; // film damage after the last pointwise stage: the run does not end the chain
    };
    const Case cases[] = {
        {"through the destination", 21, 5, 40.0f, Case::destination, false},
        {"a whole number of strips", 24, 4, 75.0f, Case::destination, false},
        {"full opacity", 21, 3, 100.0f, Case::destination, false},
        {"no opacity", 13, 3, 0.0f, Case::destination, false},
        {"in place", 19, 4, 40.0f, Case::in_place, false},
        {"a destination of another size", 21, 6, 40.0f, Case::other_size, false},
        {"the run does not end the chain", 21, 5, 40.0f, Case::destination, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        State state = everyPointwiseStage();
        state.output.include = true;
        state.output.opacity.value = c.opacity;
        if (c.damageLast) {
            state.output.space_active = false; // the output transform sits out
            state.print_options.include = false; // and the saturation stage is not built
            state.film_damage.include = true;
            state.film_damage.enabled = true;
            state.film_damage.damage_types.clear(); // it draws nothing (its patches are placed at random)
        }
        const auto pixels = randomPixels(c.width, c.height, 31); // random alpha too
        // The run's cube is baked before the launches are counted.
        processor::Film(gpuQueue(), state, upload(pixels, c.width, c.height), blankTexture(c.width, c.height),
                        nullptr, true)
            .process();
        std::vector<float> results[2];
        std::uint64_t launches[2] = {};
        for (const bool folded : {false, true}) {
            processor::set_blend_in_runs(folded);
            auto source = upload(pixels, c.width, c.height);
            std::shared_ptr<TextureHolder> destination;
            if (c.target == Case::destination) destination = blankTexture(c.width, c.height);
            if (c.target == Case::other_size) destination = blankTexture(c.width - 3, c.height - 1);
            processor::Film film(gpuQueue(), state, source, destination, nullptr, true);
            const auto before = Function::launch_count();
            film.process(c.target == Case::in_place);
            launches[folded] = Function::launch_count() - before;
            results[folded] = download(destination ? destination : source);
            EXPECT_FALSE(film.post()->output_blend()->applied_by_run());
        }
        processor::set_blend_in_runs(foldedBefore);
        if (c.opacity > 0.0f) {
            EXPECT_NE(results[0], pixels);
        }
        ASSERT_EQ(results[1].size(), results[0].size());
        for (std::size_t i = 0; i < results[0].size(); ++i)
            ASSERT_NEAR(results[1][i], results[0][i], 1e-6f) << "at " << i;
        if (c.damageLast || c.target != Case::destination)
            EXPECT_EQ(launches[1], launches[0]); // its own stage, or a copy in the blend's place
        else
            EXPECT_EQ(launches[1] + 1, launches[0]);
    }
}

// The halation and bloom mixer keeps its flag while both its effects are off (the looks start
// so): it then only copies, and the pointwise stages before and after it still run as one pass,
// with and without their baked cube, giving what they give without the mixer.
TEST(BaseChain, AMixerWithBothEffectsOffDoesNotPartAFusedRun) {
    const bool fusedBefore = processor::pointwise_runs();
    const bool cubesBefore = processor::colour_cubes();
    processor::set_pointwise_runs(true);
    constexpr int width = 24, height = 16;
    const auto pixels = randomPixels(width, height, 7);
    auto source = upload(pixels, width, height);
    for (const bool cubes : {false, true}) {
        SCOPED_TRACE(cubes ? "baked cube" : "stages");
        processor::set_colour_cubes(cubes);
        std::vector<float> results[2];
        std::uint64_t launches[2] = {};
        for (const bool mixer : {false, true}) {
            State state = everyPointwiseStage();
            state.print_options.color_head.include = false; // every stage of the run of pure colour
            state.halation_options.include = state.bloom_options.include = mixer;
            state.halation_options.enabled = state.bloom_options.enabled = false;
            auto destination = blankTexture(width, height);
            processor::Film film(gpuQueue(), state, source, destination, nullptr, true);
            ASSERT_EQ(static_cast<bool>(film.base()->stage("halation and bloom mixer")), mixer);
            film.process(); // the cube's bake is no part of the count
            const auto before = Function::launch_count();
            film.process();
            launches[mixer] = Function::launch_count() - before;
            results[mixer] = download(destination);
        }
        EXPECT_EQ(launches[1], launches[0]);
        EXPECT_EQ(results[1], results[0]);
    }
    processor::set_colour_cubes(cubesBefore);
    processor::set_pointwise_runs(fusedBefore);
}

TEST(CineonPrintSpace, InverseTableThroughTheStreamTransform) {
    const ColorSpace& cineon = processor::cineon_print_space();
    EXPECT_EQ(cineon.id, "cineon_print_log");
    EXPECT_EQ(cineon.name, "Cineon Film Log");
    // Grid cells of the 65-point cube: 0, 0.5 and 1 on the grey axis, and a colour whose green
    // alone changes.
    const std::vector<float> pixels = {0.0f, 0.0f,  0.0f, 1.0f, 0.5f, 0.5f,  0.5f, 1.0f, 1.0f,  1.0f,  1.0f,  1.0f,
                                       0.5f, 0.25f, 0.5f, 1.0f, 0.5f, 0.75f, 0.5f, 1.0f, 0.25f, 0.25f, 0.25f, 0.5f};
    auto source = upload(pixels, 6, 1);
    auto destination = blankTexture(6, 1);
    StreamTransform inverse(gpuQueue(), source, destination, cineon, LMVT_Inverse, 1.0f, true);
    inverse.process();
    const auto out = download(destination);
    EXPECT_NEAR(out[0], 0.092866f, 1e-5f);
    EXPECT_NEAR(out[4], 0.5249f, 1e-5f);
    EXPECT_NEAR(out[8], 1.0f, 1e-5f);
    EXPECT_NE(out[12], out[16]) << "red output must depend on green input";
    EXPECT_EQ(out[23], 0.5f) << "alpha kept";
    // Forward table: the S-curve's grey points at the cells themselves.
    const auto& table = *cineon.transform_lut.forward.data;
    auto grey = [&](int i) { return table[((static_cast<std::size_t>(i) * 65 + i) * 65 + i) * 4]; };
    EXPECT_NEAR(grey(16), 0.1218f, 1e-5f);
    EXPECT_NEAR(grey(32), 0.4590f, 1e-5f);
    EXPECT_NEAR(grey(48), 0.8404f, 1e-5f);
    EXPECT_EQ(grey(0), 0.0f);
    EXPECT_NEAR(grey(64), 1.0f, 1e-6f);
    for (int i = 1; i < 65; ++i)
        ASSERT_GE(grey(i), grey(i - 1)) << "monotone grey axis at " << i;
}

// The deep transform (no stage runs it): the cube at clamped coordinates, clamped, mixed by impact.
TEST(DeepTransform, ClampsAndMixesByImpact) {
    CLut::Options options;
    options.lut_size = 33;
    CLut3DIdentity identity(gpuQueue(), options, true);
    const std::vector<float> pixels = {1.5f, 0.5f, -0.2f, 0.7f};
    auto source = upload(pixels, 1, 1);
    for (const float impact : {1.0f, 0.5f}) {
        auto destination = blankTexture(1, 1);
        Function deep(gpuQueue(), "kernel_color_deep_transform", true, {});
        deep.execute([&](CommandEncoder& e) {
            e.bind(source, destination, identity.get_texture(), impact);
            return CommandEncoder::Size{1, 1, 1};
        });
        const auto out = download(destination);
        EXPECT_NEAR(out[0], 1.5f + (1.0f - 1.5f) * impact, 1e-5f);
        EXPECT_NEAR(out[1], 0.5f, 1e-5f);
        EXPECT_NEAR(out[2], -0.2f + 0.2f * impact, 1e-5f);
        EXPECT_EQ(out[3], 0.7f);
    }
}

TEST(PostChain, CompositionForStates) {
    // Every post section built, with the input section for the overlay transforms; each case
    // edits the flags.
    const auto everything = [] {
        State s = nothingBuilt();
        s.input.include = true;
        s.output.include = true;
        s.gate_weave.include = true;
        s.output.false_colors.include = true;
        s.output.clipping_colors.include = true;
        return s;
    };
    struct Case {
        const char* name;
        std::function<void(State&)> edit;
        Slots expected;
    };
    const Case cases[] = {
        {"nothing built: an empty chain", [](State& s) { s = nothingBuilt(); }, {}},
        {"the output blend alone, always on",
         [](State& s) {
             s = nothingBuilt();
             s.output.include = true;
         },
         {{"output blend", true}}},
        {"everything built, the overlays and gate weave off", [](State&) {}, everyPostStage({"output blend"})},
        {"everything on",
         [](State& s) {
             s.gate_weave.enabled = true;
             s.output.false_colors.enabled = true;
             s.output.clipping_colors.enabled = true;
         },
         everyPostStage({"output blend", "gate weave", "input transform", "false colours", "clipping colours",
                         "output transform"})},
        {"false colours on, clipping off: the transforms follow either overlay",
         [](State& s) { s.output.false_colors.enabled = true; },
         everyPostStage({"output blend", "input transform", "false colours", "output transform"})},
        {"clipping on, false colours off", [](State& s) { s.output.clipping_colors.enabled = true; },
         everyPostStage({"output blend", "input transform", "clipping colours", "output transform"})},
        {"clipping alone, built and on, from the camera section's space",
         [](State& s) {
             s = nothingBuilt();
             s.input.camera.include = true;
             s.output.clipping_colors.include = true;
             s.output.clipping_colors.enabled = true;
         },
         {{"input transform", true}, {"clipping colours", true}, {"output transform", true}}},
        {"overlays without the input or camera section: no transforms",
         [](State& s) {
             s.input.include = false;
             s.output.false_colors.enabled = true;
         },
         {{"output blend", true}, {"gate weave", false}, {"false colours", true}, {"clipping colours", false}}},
        {"gate weave alone",
         [](State& s) {
             s = nothingBuilt();
             s.gate_weave.include = true;
             s.gate_weave.enabled = true;
         },
         {{"gate weave", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        State state = everything();
        c.edit(state);
        processor::Post post(gpuQueue(), state, nullptr, nullptr, nullptr);
        post.update(state);
        EXPECT_EQ(post.get_name(), "Post Filter");
        EXPECT_EQ(post.slots(), c.expected);
        EXPECT_EQ(static_cast<bool>(post.output_blend()), state.output.include);
    }
}

TEST(PostChain, UpdateHandsTheOverlaysTheirSettings) {
    State state = nothingBuilt();
    state.output.false_colors.include = state.output.clipping_colors.include = true;
    processor::Post post(gpuQueue(), state, nullptr, nullptr, nullptr);
    EXPECT_TRUE(post.false_colors()->get_scale_enabled());
    EXPECT_EQ(post.clipping_colors()->get_options(), (ClippingColorsKernel::Options{0.0f, 1.0f}));
    post.update(state);
    EXPECT_EQ(post.clipping_colors()->get_options(), (ClippingColorsKernel::Options{5.0f / 255, 250.0f / 255}));
    state.output.false_colors.scale_enabled = false;
    state.output.clipping_colors.low = 0.1f;
    state.output.clipping_colors.high = 0.8f;
    post.update(state);
    EXPECT_FALSE(post.false_colors()->get_scale_enabled());
    EXPECT_EQ(post.clipping_colors()->get_options(), (ClippingColorsKernel::Options{0.1f, 0.8f}));
}

TEST(BaseChain, VignetteTakesTheViewportWhileOverscanIsOff) {
    State state = nothingBuilt();
    state.vignette_options.include = true;
    state.vignette_options.exposure.value = -1.5f;
    Base base(gpuQueue(), state, nullptr, nullptr);
    const auto region = [](float x) {
        return std::make_shared<ViewPortHolder>(ViewPortHolder::Pair{x, 0.0f}, ViewPortHolder::Pair{0.5f, 0.5f},
                                                ViewPortHolder::Pair{100, 100}, ViewPortHolder::Pair{50, 50});
    };
    const auto first = region(0.1f);
    base.set_mask_texture(first);
    base.update(state);
    EXPECT_EQ(base.vignette()->get_viewport(), first);
    EXPECT_EQ(base.vignette()->get_state().vignette_options, state.vignette_options);
    state.overscan.enabled = true;
    base.set_mask_texture(region(0.2f));
    base.update(state);
    EXPECT_EQ(base.vignette()->get_viewport(), first) << "inside the overscan the vignette keeps its region";
}

// What the stages to come rely on, on a table of pass-through stages: a stage exists only when
// built, in row order, with the flag it joins with; connect runs once every stage exists (so a
// stage can listen to a later one); update refreshes each stage before switching it, and a rule
// without a value leaves the flag as it was.
TEST(StageRows, ChainFollowsItsTable) {
    using processor::Stage;
    using processor::StageContext;
    using processor::StageUpdate;
    namespace rules = processor::rules;
    std::vector<std::string> calls;
    const auto pass = [&calls](const char* slot) {
        return [&calls, slot](const StageContext& c, const State&) -> std::shared_ptr<Kernel> {
            calls.push_back(std::string("create ") + slot);
            return std::make_shared<PassKernel>(c.command_queue, nullptr, nullptr, c.wait_until_completed,
                                                c.library_path);
        };
    };
    const auto refresh = [&calls](const char* slot) {
        return [&calls, slot](Kernel&, const StageUpdate&) { calls.push_back(std::string("refresh ") + slot); };
    };
    const auto built = [](const State&) { return true; };
    const std::vector<Stage> stages = {
        {.slot = "grain",
         .built = [](const State& s) { return s.grain_options.include; },
         .create = pass("grain"),
         .enabled = rules::film_grain},
        {.slot = "mixer",
         .built = built,
         .create = pass("mixer"),
         .refresh = refresh("mixer"),
         .enabled = rules::halation_bloom_mixer,
         .joins_enabled = [](const State&) { return false; }},
        {.slot = "damage",
         .built = built,
         .create = pass("damage"),
         .refresh = refresh("damage"),
         .enabled =
             [&calls](const State& s) {
                 calls.push_back("switch damage");
                 return s.film_damage.enabled;
             },
         .connect =
             [&calls](Kernel&, const processor::Chain& chain) {
                 calls.push_back(chain.stage("overscan") ? "damage listens to overscan" : "no overscan");
             }},
        {.slot = "overscan", .built = built, .create = pass("overscan")},
    };
    State state = nothingBuilt();
    processor::Chain chain("Rows", stages, gpuQueue(), state, nullptr, nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"create mixer", "create damage", "create overscan",
                                               "damage listens to overscan"}));
    EXPECT_EQ(chain.slots(), (Slots{{"mixer", false}, {"damage", true}, {"overscan", true}}));
    EXPECT_FALSE(chain.stage("grain"));
    EXPECT_TRUE(chain.stage<PassKernel>("overscan"));
    EXPECT_FALSE(chain.stage<StreamTransform>("overscan"));

    class Updating : public processor::Chain {
    public:
        using Chain::Chain;
        void update(const State& state) { update_stages(state, nullptr); }
    };
    Updating updating("Rows", stages, gpuQueue(), state, nullptr, nullptr);
    calls.clear();
    state.halation_options.enabled = false;
    state.bloom_options.enabled = true;
    state.film_damage.enabled = false;
    updating.update(state);
    EXPECT_EQ(calls, (std::vector<std::string>{"refresh mixer", "refresh damage", "switch damage"}));
    EXPECT_EQ(updating.slots(), (Slots{{"mixer", true}, {"damage", false}, {"overscan", true}}));
    state.bloom_options.enabled = false;
    updating.update(state);
    EXPECT_EQ(updating.slots(), (Slots{{"mixer", true}, {"damage", false}, {"overscan", true}}))
        << "the mixer keeps its flag while neither effect is on";
}


// Stages that load files are made aside: side by side with each other and with the rest (two that
// wait for each other both get made), the rest in row order, the chain in row order whatever
// order they ended in; on a background run's thread each is made as on a background thread.
TEST(StageRows, StagesMadeAsideAreMadeSideBySide) {
    using processor::Stage;
    using processor::StageContext;
    // One thread cannot make two stages side by side: there they are made one after the other, and the
    // rest (row order, the thread's kind) still holds.
    const bool sideBySide = parallel_loop_threads() >= 2;
    if (!sideBySide) std::cout << "one thread: stages made aside are not shown side by side here\n";
    std::mutex mutex;
    std::vector<std::string> plain;
    std::vector<bool> background;
    auto both = std::make_unique<std::latch>(2);
    std::vector<bool> met;
    const auto make = [&](const char* slot, bool aside) {
        return [&, slot, aside](const StageContext& c, const State&) -> std::shared_ptr<Kernel> {
            bool waited = false;
            if (aside && sideBySide) {
                both->count_down();
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (!(waited = both->try_wait()) && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            const std::lock_guard lock(mutex);
            background.push_back(launch_priority::is_background_thread());
            if (aside) met.push_back(waited);
            else plain.push_back(slot);
            return std::make_shared<PassKernel>(c.command_queue, nullptr, nullptr, c.wait_until_completed,
                                                c.library_path);
        };
    };
    const auto built = [](const State&) { return true; };
    const std::vector<Stage> stages = {
        {.slot = "first", .built = built, .create = make("first", false)},
        {.slot = "profile", .built = built, .create = make("profile", true), .made_aside = true},
        {.slot = "unbuilt", .built = [](const State&) { return false; }, .create = make("unbuilt", true),
         .made_aside = true},
        {.slot = "middle", .built = built, .create = make("middle", false)},
        {.slot = "print", .built = built, .create = make("print", true), .made_aside = true},
        {.slot = "last", .built = built, .create = make("last", false)},
    };
    const State state = nothingBuilt();
    std::optional<Slots> slots;
    std::thread run([&] {
        const launch_priority::BackgroundScope scope;
        slots = processor::Chain("Aside", stages, gpuQueue(), state, nullptr, nullptr).slots();
    });
    run.join();
    EXPECT_EQ(plain, (std::vector<std::string>{"first", "middle", "last"}));
    if (sideBySide) {
        EXPECT_EQ(met, (std::vector<bool>{true, true})) << "the stages made aside were made one after the other";
    }
    EXPECT_EQ(background, std::vector<bool>(5, true));
    EXPECT_EQ(slots, (Slots{{"first", true}, {"profile", true}, {"middle", true}, {"print", true}, {"last", true}}));

    // Another run's stages are made as on its own thread: none of them as on a background thread.
    background.clear();
    met.clear();
    both = std::make_unique<std::latch>(2);
    processor::Chain("Aside", stages, gpuQueue(), state, nullptr, nullptr);
    if (sideBySide) {
        EXPECT_EQ(met, (std::vector<bool>{true, true}));
    }
    EXPECT_EQ(background, std::vector<bool>(5, false));
}

} // namespace
} // namespace lumivant::test
