/*
 * Applies halation and bloom to one source by one of three routes: a plain copy when both are off,
 * a single composing pass fed by the effects' working textures when no mask view is asked for, and
 * otherwise a mix of two full-size intermediates. The two effect kernels live as long as the
 * mixer, but process() lends them the settings and textures for a run and takes the textures back
 * on the way out. update() keeps the requested mask views apart from the state the effects run
 * with, and setup() feeds the mixing pass alone.
 */
#include "processor/FilmHalationBloomMixer.h"

#include "framework/shaders/shared/HalationBloomStrip.h"
#include "gpu/CommandEncoder.h"
#include "gpu/LaunchPriority.h"
#include "gpu/MemoryPool.h"
#include "gpu/OverscanMask.h"
#include "gpu/PassKernel.h"
#include "gpu/TextureStorage.h"
#include "processor/FilmBloomKernel.h"
#include "processor/FilmHalationKernel.h"

#include <cstdint>

namespace lumivant {

HalationBloomMixer::HalationBloomMixer(const void* command_queue, const State& state,
                                       std::shared_ptr<TextureHolder> source,
                                       std::shared_ptr<TextureHolder> destination, bool wait,
                                       const std::string& library_path)
    : Kernel(command_queue, "kernel_halation_bloom_mixer", std::move(source), std::move(destination), wait,
             library_path),
      halation_kernel_(std::make_shared<HalationKernel>(command_queue, state, nullptr, nullptr, wait, library_path)),
      bloom_kernel_(std::make_shared<FilmBloomKernel>(command_queue, state, nullptr, nullptr, wait, library_path)),
      layers_(command_queue, "kernel_halation_bloom_layers", wait, library_path) {
    // The effect kernels were built with the unaltered state and null textures; process() gives
    // them state_ and the textures before they run.
    update(state);
}

HalationBloomMixer::~HalationBloomMixer() = default;

void HalationBloomMixer::update(const State& state) {
    // Both requested modes are saved before state_ is altered, so get_state() does not return what
    // was passed in: a halation mask view of true reads back as false there and as true from
    // halation_mask_mode().
    bloom_mask_mode_ = state.bloom_options.mask_view.mode;
    halation_mask_mode_ = state.halation_options.mask_view.mode;
    state_ = state;
    state_.bloom_options.mask_view.mode = true;
    state_.halation_options.mask_view.mode = false;
}

void HalationBloomMixer::process() {
    const auto source = get_source();
    const auto destination = get_destination();
    if (!source || !destination) return;
    const void* queue = get_command_queue();
    const bool halation = state_.halation_options.enabled;
    const bool bloom = state_.bloom_options.enabled;
    if (!halation && !bloom) {
        // With source and destination the same texture the image is already in place.
        if (source != destination)
            PassKernel(queue, source, destination, get_wait_completed(), get_library_path()).process();
        return;
    }
    const auto take_part = [&](auto& kernel) {
        kernel->set_state(state_);
        kernel->set_viewport(get_viewport());
        kernel->set_overscan_mask(overscan_mask_);
        kernel->set_source(source);
        kernel->set_destination(destination);
    };
    // The kernels outlive the run, so without this they would hold on to the source and
    // destination until the next one.
    const auto leave = [](auto& kernel) {
        kernel->set_source(nullptr);
        kernel->set_destination(nullptr);
    };
    if (!halation_mask_mode_ && !bloom_mask_mode_) {
        // The mix is then the image with halation (or the image) plus the glow alone (or nothing),
        // each a function of the image's pixel and the effect's working textures: one pass
        // composes them from those, and neither is kept at full size.
        const auto stand_in = unread_texture(queue);
        HalationKernel::Layer layer;
        FilmBloomKernel::Glow glow;
        if (halation) {
            take_part(halation_kernel_);
            layer = halation_kernel_->prepare_layer();
        }
        // Each part is many passes over the image: a run made stale meanwhile ends between them
        // (launch_priority), and what it prepared is unfinished.
        if (bloom && launch_priority::await_turn()) {
            take_part(bloom_kernel_);
            glow = bloom_kernel_->prepare_glow();
        }
        // This exit comes after the effects were handed their textures, so both are released here
        // too; for an effect that took no part that only sets null again.
        if (!launch_priority::await_turn()) {
            leave(halation_kernel_);
            leave(bloom_kernel_);
            return;
        }
        const auto flag = [](bool on) { return static_cast<std::uint32_t>(on ? 1 : 0); };
        layers_.execute([&](CommandEncoder& encoder) {
            encoder.bind(source, destination);
            if (halation)
                halation_kernel_->bind_layer(encoder, layer);
            else
                encoder.bind(stand_in, stand_in, stand_in, 0.0f, 0.0f, 0.0f, 0.0f);
            // Both branches must bind the same number and types of arguments, here two textures
            // and three floats, or the mask and flags bound next would land on the wrong indices.
            if (bloom)
                bloom_kernel_->bind_glow(encoder, glow);
            else
                encoder.bind(stand_in, stand_in, 0.0f, 0.0f, 0.0f);
            encoder.bind(overscan_mask_or_none(queue, overscan_mask_), flag(halation), flag(bloom));
            // One item per strip of a row.
            constexpr std::uint64_t strip = LMVT_HALATION_BLOOM_STRIP;
            // The division rounds up so that a row's remainder still gets an item: with strips of
            // 4, a width of 10 would give (10 + 3) / 4 = 3.
            return CommandEncoder::Size{(destination->get_width() + strip - 1) / strip, destination->get_height(), 1};
        });
        leave(halation_kernel_);
        leave(bloom_kernel_);
        return;
    }
    TextureDesc desc = source->get_desc();
    desc.pixel_format = compact_float_format(queue);
    desc.mem_flags = 8;
    // An effect that is off is not read by the mix: a 1 x 1 texture stands in for its intermediate.
    const auto run = [&](auto& kernel, bool enabled) -> std::shared_ptr<TextureHolder> {
        if (!enabled) return unread_texture(queue);
        auto intermediate = MemoryPool::instance().texture(queue, desc);
        take_part(kernel);
        kernel->process(source, intermediate);
        leave(kernel);
        return intermediate;
    };
    // setup() takes no textures, so the intermediates reach it through these members; they are
    // reset after the pass so that no full-size texture stays held between runs.
    halation_ = run(halation_kernel_, halation);
    bloom_ = run(bloom_kernel_, bloom);
    Kernel::process();
    halation_.reset();
    bloom_.reset();
}

void HalationBloomMixer::setup(CommandEncoder& encoder) {
    const auto flag = [](bool on) { return static_cast<std::uint32_t>(on ? 1 : 0); };
    // The mask modes come from the saved fields, because state_ holds bloom's as true and
    // halation's as false whatever was asked for.
    encoder.bind(bloom_, halation_, flag(state_.bloom_options.enabled), flag(state_.halation_options.enabled),
                 flag(bloom_mask_mode_), flag(halation_mask_mode_));
}

} // namespace lumivant
