/*
 * Holds the two ordered tables from which the film chains are made: the film look itself, then the
 * blend, the weave and the overlays that follow it. A row's built test reads State to decide
 * whether the stage exists, its maker creates the kernel, its refresh hands over new state and its
 * rule decides whether it runs. Some rows also carry a slot for the pointwise run or a hook that
 * links them to other stages. Slot names serve as lookup keys between rows, so a renamed slot must
 * be renamed in those lookups too.
 */
#include "processor/FilmStages.h"

#include "gpu/StreamTransform.h"
#include "gpu/TransformTypes.h"
#include "processor/CAReductionKernel.h"
#include "processor/CameraProfileKernel.h"
#include "processor/Chain.h"
#include "processor/ChainRules.h"
#include "processor/CineonPrintSpace.h"
#include "processor/ClippingColorsKernel.h"
#include "processor/ColorHeadKernel.h"
#include "processor/FalseColorsKernel.h"
#include "processor/FilmBloomKernel.h"
#include "processor/FilmCompressionKernel.h"
#include "processor/FilmDamageKernel.h"
#include "processor/FilmExpandKernel.h"
#include "processor/FilmGrainKernel.h"
#include "processor/FilmHalationBloomMixer.h"
#include "processor/FilmHalationKernel.h"
#include "processor/FilmNormalizeKernel.h"
#include "processor/FilmPrintKernel.h"
#include "processor/FilmProfileKernel.h"
#include "processor/FilmSaturationKernel.h"
#include "processor/GateWeaveKernel.h"
#include "processor/OutputBlendKernel.h"
#include "processor/ScanGrainKernel.h"
#include "processor/SourceBoostKernel.h"
#include "processor/VignetteKernel.h"
#include "processor/WhiteBalanceKernel.h"
#include "overscan/OverscanKernel.h"

#include <array>

namespace lumivant::processor {

namespace {

// Between the input and output colour-space transforms the chain works in the working space.
bool space_transforms(const State& s) { return s.input.camera.include || s.input.include; }

// Returns a maker for one direction; the direction is captured by value, so the maker can outlive
// this call. Input and output transforms both use the input's space with opposite directions,
// which lets the second undo the first. The source and destination are null at creation.
std::function<std::shared_ptr<Kernel>(const StageContext&, const State&)> input_space_transform(int direction) {
    return [direction](const StageContext& c, const State& s) -> std::shared_ptr<Kernel> {
        return std::make_shared<StreamTransform>(c.command_queue, nullptr, nullptr, s.input.space, direction, 1.0f,
                                                 c.wait_until_completed, c.library_path);
    };
}

// A stage taking the overscan mask hears of each new one from the overscan stage.
template <typename K> void listen_to_overscan(OverscanKernel& overscan, const Chain& chain, std::string_view slot) {
    // Held weakly, so a registered listener does not keep the taker alive. When the slot has no
    // stage the pointer is already expired and no listener is added.
    const std::weak_ptr<K> taker = chain.stage<K>(slot);
    if (taker.expired()) return;
    // The mask is fetched when the listener fires, not when it is registered, so the taker gets
    // the current one. The overscan kernel is captured by reference and must therefore outlive its
    // listeners.
    overscan.add_listener([&overscan, taker] {
        if (const auto kernel = taker.lock()) kernel->set_overscan_mask(overscan.get_mask());
    });
}

// The overlays read decoded values: a decoding and a re-encoding transform bracket them.
bool overlay_space_transforms(const State& s) {
    // Looks only at the include flags, so it decides whether the bracket exists;
    // rules::overlay_transforms decides whether it runs. For example, false colours included with
    // neither camera nor input included gives false, and the overlays then stand without a
    // bracket.
    return (s.output.false_colors.include || s.output.clipping_colors.include) && space_transforms(s);
}

// The slots of the pointwise run (PointwiseRun.h): the arguments each stage binds after its
// textures, at values the run ignores, for a run the stage is not part of.
void unused_transform(CommandEncoder& e, const StandIns& s) {
    // One zero-filled matrix serves both matrix places. The explicit integer types matter, since a
    // plain 0 would be an int where the list needs unsigned values.
    const std::array<float, 16> matrix{};
    e.bind(s.cube, CommandEncoder::bytes_of(LMVT_GammaParameters{}), CommandEncoder::bytes_of(LMVT_LogParameters{}),
           CommandEncoder::bytes_of(matrix), CommandEncoder::bytes_of(matrix), std::int32_t{0}, std::uint32_t{0},
           std::uint32_t{0}, 0.0f);
}
// Mirrors the list in FilmBaseProfileKernel::setup(): three cubes, opacity, index, bell-curve
// weight, compression flag, compression impact and paper flag. One cube fills all three places. A
// change to either list has to be made in the other as well.
void unused_profile(CommandEncoder& e, const StandIns& s) {
    e.bind(s.cube, s.cube, s.cube, 0.0f, 0.0f, 0.0f, std::uint32_t{0}, 0.0f, std::uint32_t{0});
}
// A profile stage without its three cubes copies: it sits out the run.
bool profile_applies(const Kernel& k) { return dynamic_cast<const FilmBaseProfileKernel&>(k).has_profile(); }

// Shared by the three transform rows of the base table: input, cineon print and output. The
// transforms of the post table carry no slot.
const PointwiseSlot transform_slot{.bind_unused = unused_transform, .pure_colour = true};
// Shared by the film profile and print profile rows. Its applies test casts to the common base
// class, so a kernel of another type under this slot would throw std::bad_cast.
const PointwiseSlot profile_slot{.bind_unused = unused_profile, .applies = profile_applies, .pure_colour = true};

} // namespace

// The table is built on the first call and shared by reference from then on, so no row may depend
// on one particular State; that is why the choices are functions taking State. The order of the
// rows is the run order: film normalize has to stay ahead of film profile, whose input it
// prepares, and the cineon transform follows the print profile.
const std::vector<Stage>& base_stages() {
    static const std::vector<Stage> stages = {
        {.slot = "input transform",
         .built = space_transforms,
         .create = input_space_transform(LMVT_Inverse),
         .enabled = rules::input_transform,
         .joins_enabled = [](const State& s) { return s.input.space_active; },
         .pointwise = transform_slot},
        // Without the camera section the source boost does not run.
        {.slot = "source boost",
         .built = [](const State& s) { return s.input.include && s.input.camera.include; },
         .create = make_stage<SourceBoost>,
         .refresh = set_stage_state<SourceBoost>,
         .enabled = rules::source_boost,
         .pointwise = PointwiseSlot{.bind_unused =
                                        [](CommandEncoder& e, const StandIns&) {
                                            // Five floats and one unsigned integer; the order,
                                            // count and types all have to be kept.
                                            e.bind(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, std::uint32_t{0});
                                        },
                                    .pure_colour = true}},
        {.slot = "camera profile",
         .built = [](const State& s) { return s.input.include && s.input.camera.include; },
         .create = make_stage<CameraProfileKernel>,
         .made_aside = true,
         // The profile is looked up only while the stage runs.
         .refresh =
             [](Kernel& k, const StageUpdate& u) {
                 // While the rule is false the kernel keeps what it last received. The first
                 // refresh with the rule true again hands it the current state, so nothing is lost
                 // by skipping.
                 if (rules::camera_profile(u.state)) update_stage<CameraProfileKernel>(k, u);
             },
         .enabled = rules::camera_profile},
        {.slot = "chromatic aberration reduction",
         .built = [](const State& s) { return s.input.include && s.input.ca_reduction.include; },
         .create = make_stage<CAReductionKernel>,
         .refresh = set_stage_state<CAReductionKernel>,
         .enabled = rules::ca_reduction},
        {.slot = "white balance",
         .built = [](const State& s) { return s.input.include; },
         .create = make_stage<WBKernel>,
         .refresh = set_stage_state<WBKernel>,
         .enabled = rules::white_balance,
         .pointwise = PointwiseSlot{.bind_unused = [](CommandEncoder& e, const StandIns&) { e.bind(0.0f, 0.0f); },
                                    .pure_colour = true}},
        {.slot = "film compression",
         .built = [](const State& s) { return s.film_compression.include; },
         .create = make_stage<FilmCompression>,
         .refresh = update_stage<FilmCompression>,
         .enabled = rules::film_compression,
         .pointwise =
             PointwiseSlot{.bind_unused = [](CommandEncoder& e, const StandIns&) { e.bind(0.0f, 0.0f, 0.0f, 0.0f); },
                           .pure_colour = true}},
        // Halation and bloom: the mixer when both are built, else the one that is.
        {.slot = "halation and bloom mixer",
         .built = [](const State& s) { return s.halation_options.include && s.bloom_options.include; },
         .create = make_stage<HalationBloomMixer>,
         // With both effects off the mixer keeps its flag, its parameters and its viewport.
         .refresh =
             [](Kernel& k, const StageUpdate& u) {
                 // Leaves before both calls, so the viewport and the parameters are renewed
                 // together or not at all.
                 if (!rules::halation_bloom_mixer(u.state)) return;
                 // The viewport goes ahead of the state, as in the other rows that take one, so
                 // anything the kernel works out while taking the state can already use the new
                 // viewport.
                 take_viewport(k, u);
                 update_stage<HalationBloomMixer>(k, u);
             },
         .enabled = rules::halation_bloom_mixer,
         .passes_through =
             [](const Kernel& k) {
                 // Judged by the state the kernel holds, not by that of the current update, which
                 // the refresh above may have skipped. One enabled effect is enough to make this
                 // false.
                 const State& s = dynamic_cast<const HalationBloomMixer&>(k).get_state();
                 return !s.halation_options.enabled && !s.bloom_options.enabled;
             }},
        {.slot = "halation",
         .built = [](const State& s) { return s.halation_options.include && !s.bloom_options.include; },
         .create = make_stage<HalationKernel>,
         .refresh =
             [](Kernel& k, const StageUpdate& u) {
                 // Unlike the mixer's, this refresh tests no rule: a disabled halation stage still
                 // receives its viewport and state.
                 take_viewport(k, u);
                 set_stage_state<HalationKernel>(k, u);
             },
         .enabled = rules::halation},
        {.slot = "bloom",
         .built = [](const State& s) { return s.bloom_options.include && !s.halation_options.include; },
         .create = make_stage<FilmBloomKernel>,
         .refresh =
             [](Kernel& k, const StageUpdate& u) {
                 // Of the three rows at most one is built: halation alone gives the halation row,
                 // bloom alone this one, both give the mixer, and neither gives none. A change to
                 // one built test needs the matching change in the other two.
                 take_viewport(k, u);
                 set_stage_state<FilmBloomKernel>(k, u);
             },
         .enabled = rules::bloom},
        {.slot = "vignette",
         .built = [](const State& s) { return s.vignette_options.include; },
         .create = make_stage<VignetteKernel>,
         .refresh =
             [](Kernel& k, const StageUpdate& u) {
                 // Vignette takes the viewport but is not among the stages that listen for the
                 // overscan mask.
                 take_viewport(k, u);
                 set_stage_state<VignetteKernel>(k, u);
             },
         .enabled = rules::vignette},
        // The stages taking its mask hear of it in this order, whatever their place in the chain.
        {.slot = "overscan",
         .built = [](const State& s) { return s.overscan.include; },
         .create = make_stage<OverscanKernel>,
         .refresh = update_stage<OverscanKernel>,
         .enabled = rules::overscan,
         .connect =
             [](Kernel& k, const Chain& chain) {
                 // Looks up stages that stand below this row, such as film grain and film damage,
                 // so it can only run once the chain holds all its stages. Slots without a stage
                 // are passed over.
                 auto& overscan = dynamic_cast<OverscanKernel&>(k);
                 listen_to_overscan<FilmDamageKernel>(overscan, chain, "film damage");
                 // The mixer, halation and bloom exclude each other, so at most one of these three
                 // calls adds a listener. The type named in each call has to be the one its row
                 // creates.
                 listen_to_overscan<HalationBloomMixer>(overscan, chain, "halation and bloom mixer");
                 listen_to_overscan<HalationKernel>(overscan, chain, "halation");
                 listen_to_overscan<FilmBloomKernel>(overscan, chain, "bloom");
                 listen_to_overscan<FilmGrainKernel>(overscan, chain, "film grain");
                 listen_to_overscan<ColorHeadKernel>(overscan, chain, "colour head");
             }},
        {.slot = "film grain",
         .built = [](const State& s) { return s.grain_options.include; },
         .create = make_stage<FilmGrainKernel>,
         .refresh =
             [](Kernel& k, const StageUpdate& u) {
                 // Both grain rows are built from the same include flag, and joins_enabled then
                 // tells them apart by type: 0 for this row, 1 for scan grain, and neither for
                 // other values. Scan grain takes no viewport in its refresh.
                 take_viewport(k, u);
                 update_stage<FilmGrainKernel>(k, u);
             },
         .enabled = rules::film_grain,
         .joins_enabled = [](const State& s) { return s.grain_options.type == 0; }},
        {.slot = "scan grain",
         .built = [](const State& s) { return s.grain_options.include; },
         .create = make_stage<ScanGrainKernel>,
         .refresh = update_stage<ScanGrainKernel>,
         .enabled = rules::scan_grain,
         .joins_enabled = [](const State& s) { return s.grain_options.type == 1; }},
        {.slot = "film print",
         .built = [](const State& s) { return s.print_options.include; },
         .create = make_stage<FilmPrintKernel>,
         .refresh = update_stage<FilmPrintKernel>,
         .enabled = rules::film_print,
         .pointwise = PointwiseSlot{.bind_unused = [](CommandEncoder& e, const StandIns& s) { e.bind(s.cube, 0.0f); },
                                    .prepare = [](Kernel& k) { dynamic_cast<FilmPrintKernel&>(k).prepare_lut(); },
                                    .pure_colour = true,
                                    // Its LUT is pooled and rewritten per render: keyed by what makes it.
                                    .cube_key =
                                        [](Kernel& k, CommandEncoder& e) {
                                            // A pooled texture can be the same object in two
                                            // renders and hold different contents, so its identity
                                            // would be a misleading key. The settings are written
                                            // through the encoder instead.
                                            dynamic_cast<FilmPrintKernel&>(k).bind_settings(e);
                                        }}},
        {.slot = "film normalize",
         .built = [](const State& s) { return s.film.include; },
         .create = [](const StageContext& c, const State&) -> std::shared_ptr<Kernel> {
             // Spelled out because this constructor takes a flag and no State. The row has no
             // refresh either, so later State changes reach it only through its enabling rule.
             return std::make_shared<FilmNormalizeKernel>(c.command_queue, nullptr, nullptr, false,
                                                          c.wait_until_completed, c.library_path);
         },
         .enabled = rules::film_normalize,
         .pointwise = PointwiseSlot{.bind_unused = [](CommandEncoder& e, const StandIns&) { e.bind(false); },
                                    .pure_colour = true}},
        {.slot = "film profile",
         .built = [](const State& s) { return s.film.include; },
         .create = make_stage<FilmProfileKernel>,
         .made_aside = true,
         // The profile is refreshed together with the normalize stage that prepares its input.
         .refresh =
             [](Kernel& k, const StageUpdate& u) {
                 // Both rows are built from film.include, so the normalize stage is normally
                 // found. If the chain lacks it, the profile kernel keeps the record and the cubes
                 // it already has.
                 if (u.chain.stage("film normalize")) update_stage<FilmProfileKernel>(k, u);
             },
         .enabled = rules::film_profile,
         .pointwise = profile_slot},
        {.slot = "print profile",
         .built = [](const State& s) { return s.print_options.include && s.print_options.print_media.include; },
         .create = make_stage<FilmPrintProfileKernel>,
         .made_aside = true,
         .refresh = update_stage<FilmPrintProfileKernel>,
         .enabled = rules::print_profile,
         .pointwise = profile_slot},
        {.slot = "cineon print transform",
         .built = [](const State& s) { return s.print_options.include && s.print_options.print_media.include; },
         .create = [](const StageContext& c, const State&) -> std::shared_ptr<Kernel> {
             // Uses the fixed cineon print space instead of the input's, which is why
             // input_space_transform() does not serve here. The built test equals that of the
             // print profile, so the two exist together.
             return std::make_shared<StreamTransform>(c.command_queue, nullptr, nullptr, cineon_print_space(),
                                                      LMVT_Inverse, 1.0f, c.wait_until_completed, c.library_path);
         },
         .enabled = rules::cineon_print_transform,
         .joins_enabled = [](const State&) { return false; },
         .pointwise = transform_slot},
        {.slot = "film expand",
         .built = [](const State& s) { return s.expand.include; },
         .create = make_stage<FilmExpandKernel>,
         .refresh = set_stage_state<FilmExpandKernel>,
         .enabled = rules::film_expand,
         .pointwise = PointwiseSlot{.bind_unused = [](CommandEncoder& e,
                                                      const StandIns&) { e.bind(0.0f, 0.0f, 0.0f, std::int32_t{0}); },
                                    .pure_colour = true}},
        {.slot = "colour head",
         .built = [](const State& s) { return s.print_options.color_head.include || s.film_breath.include; },
         .create = make_stage<ColorHeadKernel>,
         .refresh = set_stage_state<ColorHeadKernel>,
         .enabled = rules::color_head,
         .joins_enabled = [](const State&) { return false; },
         .pointwise = PointwiseSlot{.bind_unused =
                                        [](CommandEncoder& e, const StandIns& s) {
                                            // The one pointwise row not marked pure_colour: it
                                            // binds a plane besides its numbers, and the stage is
                                            // also handed the overscan mask. Nine floats and a
                                            // signed integer follow the plane.
                                            e.bind(s.plane, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                                   std::int32_t{0});
                                        }}},
        {.slot = "film damage",
         .built = [](const State& s) { return s.film_damage.include; },
         .create = make_stage<FilmDamageKernel>,
         .refresh =
             [](Kernel& k, const StageUpdate& u) {
                 // Runs on each refresh whether or not the damage rule holds, so the stage is up
                 // to date when it is switched on.
                 take_viewport(k, u);
                 set_stage_state<FilmDamageKernel>(k, u);
             },
         .enabled = rules::film_damage},
        {.slot = "film saturation",
         .built = [](const State& s) { return s.print_options.include || s.film_breath.include; },
         .create = make_stage<FilmSaturationKernel>,
         .refresh = set_stage_state<FilmSaturationKernel>,
         .enabled = rules::film_saturation,
         .pointwise = PointwiseSlot{.bind_unused = [](CommandEncoder& e, const StandIns&) { e.bind(0.0f, 0.0f); },
                                    .pure_colour = true}},
        {.slot = "output transform",
         .built = space_transforms,
         .create = input_space_transform(LMVT_Forward),
         .enabled = rules::output_transform,
         .joins_enabled = [](const State& s) { return s.output.space_active; },
         .pointwise = transform_slot},
    };
    return stages;
}

// Runs after the base chain's look is done: blend, weave, then the overlays between their two
// transforms. The overlays come after the weave and so judge the frame as moved. The slots "input
// transform" and "output transform" also occur in the base table, so a slot name identifies a
// stage only within its own table.
const std::vector<Stage>& post_stages() {
    static const std::vector<Stage> stages = {
        {.slot = "output blend",
         .built = [](const State& s) { return s.output.include; },
         // The unprocessed image is handed over by Post::set_original.
         .create = [](const StageContext& c, const State& s) -> std::shared_ptr<Kernel> {
             // Takes three null images where the transforms take two, since the blend also needs
             // the unprocessed one.
             return std::make_shared<OutputBlendKernel>(c.command_queue, s, nullptr, nullptr, nullptr,
                                                        c.wait_until_completed, c.library_path);
         },
         .refresh = set_stage_state<OutputBlendKernel>,
         .enabled = [](const State&) { return true; }},
        {.slot = "gate weave",
         .built = [](const State& s) { return s.gate_weave.include; },
         .create = make_stage<GateWeaveKernel>,
         .refresh = set_stage_state<GateWeaveKernel>,
         .enabled = rules::gate_weave},
        {.slot = "input transform",
         .built = overlay_space_transforms,
         .create = input_space_transform(LMVT_Inverse),
         .enabled = rules::overlay_transforms},
        {.slot = "false colours",
         .built = [](const State& s) { return s.output.false_colors.include; },
         .create = [](const StageContext& c, const State&) -> std::shared_ptr<Kernel> {
             return std::make_shared<FalseColorsKernel>(c.command_queue, nullptr, nullptr, c.wait_until_completed,
                                                        c.library_path);
         },
         .refresh =
             [](Kernel& k, const StageUpdate& u) {
                 // The scale flag is the only setting handed over; the maker passes no State, so
                 // it reaches the kernel through this refresh.
                 dynamic_cast<FalseColorsKernel&>(k).set_scale_enabled(u.state.output.false_colors.scale_enabled);
             },
         .enabled = rules::false_colors},
        {.slot = "clipping colours",
         .built = [](const State& s) { return s.output.clipping_colors.include; },
         .create = [](const StageContext& c, const State&) -> std::shared_ptr<Kernel> {
             return std::make_shared<ClippingColorsKernel>(c.command_queue, nullptr, nullptr, c.wait_until_completed,
                                                           c.library_path);
         },
         .refresh =
             [](Kernel& k, const StageUpdate& u) {
                 const auto& clipping = u.state.output.clipping_colors;
                 // The braces fill the options by position, so low has to stay ahead of high.
                 dynamic_cast<ClippingColorsKernel&>(k).set_options({clipping.low, clipping.high});
             },
         .enabled = rules::clipping_colors},
        {.slot = "output transform",
         .built = overlay_space_transforms,
         .create = input_space_transform(LMVT_Forward),
         .enabled = rules::overlay_transforms},
    };
    return stages;
}

} // namespace lumivant::processor
