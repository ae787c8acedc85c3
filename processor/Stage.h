#pragma once
// One stage of a film chain, as a row of the chain's table (FilmStages.cpp): its slot name,
// whether it exists for the built flags of the State's sections, how its kernel is made, how
// update() refreshes it and whether it runs. A Chain makes the rows' kernels in row order (those
// made aside beside them), and runs them in row order.
#include "gpu/Kernel.h"
#include "gpu/ViewPortHolder.h"
#include "state/State.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumivant::processor {

class Chain;

// What a stage's kernel is made with besides the State.
struct StageContext {
    const void* command_queue = nullptr;
    bool wait_until_completed = false;
    std::string library_path;
};

// What update() hands a stage's refresh.
struct StageUpdate {
    const State& state;
    // The region of the full frame the image shows (empty: the whole frame); region-aware stages
    // take it through take_viewport().
    const std::shared_ptr<ViewPortHolder>& viewport;
    // The chain being updated, for a refresh that depends on another stage.
    const Chain& chain;
};

// One-texel textures that stand in for a stage's textures while the stage sits out a fused run.
struct StandIns {
    std::shared_ptr<TextureHolder> plane; // 1 x 1
    std::shared_ptr<TextureHolder> cube;  // 1 x 1 x 1
};

// A stage whose items read and write only their own pixel, so that consecutive ones run as one
// pass (PointwiseRunKernel.h). The pointwise rows of the base table are, in order, the slots of
// kernel_film_pointwise_run: a row gains this only together with its slot in that kernel.
struct PointwiseSlot {
    // Binds the slot's arguments for a run the stage is not part of (the run skips the slot).
    std::function<void(CommandEncoder&, const StandIns&)> bind_unused;
    // Whether the enabled stage changes the image now; empty: always. A stage that would only copy
    // sits out the run.
    std::function<bool(const Kernel&)> applies = {};
    // What the stage's own process() does before its launch; run before the fused launch binds it
    // (outside the launch mutex). Empty: nothing.
    std::function<void(Kernel&)> prepare = {};
    // Whether the stage's pixel function reads only the pixel's colour and the stage's arguments
    // (no position, mask or noise): consecutive such stages of a run are baked into one cube
    // (PointwiseCubeKernel.h), rebaked when the arguments they bind change.
    bool pure_colour = false;
    // What decides the baked cube besides the stage's own setup(), for a stage binding a texture
    // that is rewritten from settings on every render (its identity says nothing): binds those
    // settings instead of the setup. Empty: the setup, textures by identity.
    std::function<void(Kernel&, CommandEncoder&)> cube_key = {};
};

struct Stage {
    std::string slot;
    // Decided once, when the chain is made: the stage's kernel exists only when this holds.
    std::function<bool(const State&)> built;
    // Makes the stage's one kernel with no textures (the chain hands them over at run time). A
    // stage of several launches is one Kernel whose process() runs them.
    std::function<std::shared_ptr<Kernel>(const StageContext&, const State&)> create;
    // Whether `create` loads files (a profile and its LUT images), most of a new look's setup: such
    // stages are made side by side, each on a thread of its own, beside the others made in row
    // order. Their makers share nothing but thread-safe caches.
    bool made_aside = false;
    // Refreshes the kernel's parameters from the State before the stage is switched; empty when
    // the kernel keeps what it was made with.
    std::function<void(Kernel&, const StageUpdate&)> refresh = {};
    // Whether the stage runs, from ChainRules.h; no value leaves its flag as it is.
    std::function<std::optional<bool>(const State&)> enabled = {};
    // The flag the stage joins the chain with, before the first update; empty: enabled.
    std::function<bool(const State&)> joins_enabled = {};
    // Called once every stage of the chain exists, in run order: where a stage listens to another
    // (a kernel taking the overscan mask registers with the overscan stage's OverscanMask).
    std::function<void(Kernel&, const Chain&)> connect = {};
    // Set for a stage that can run fused with its pointwise neighbours.
    std::optional<PointwiseSlot> pointwise = {};
    // Whether the enabled stage, which is not pointwise, leaves the image as it is now (it would
    // only copy): a fused run of its pointwise neighbours goes on over it instead of ending there.
    // Empty: never.
    std::function<bool(const Kernel&)> passes_through = {};
};

// One pointwise slot of a fused run: its table row and, when the stage is part of the run, its kernel.
struct RunMember {
    const Stage* stage = nullptr;
    Kernel* kernel = nullptr;
};

// The usual stage constructor: (command queue, State, source, destination, wait flag, library path).
template <typename K> std::shared_ptr<Kernel> make_stage(const StageContext& context, const State& state) {
    return std::make_shared<K>(context.command_queue, state, nullptr, nullptr, context.wait_until_completed,
                               context.library_path);
}

// The usual refreshes: the kernel's own update(State), or its private copy of the State.
template <typename K> void update_stage(Kernel& kernel, const StageUpdate& update) {
    dynamic_cast<K&>(kernel).update(update.state);
}
template <typename K> void set_stage_state(Kernel& kernel, const StageUpdate& update) {
    dynamic_cast<K&>(kernel).set_state(update.state);
}

// Region-aware stages call it first in their refresh: they take the viewport only while overscan
// is off, and otherwise keep the one they had.
void take_viewport(Kernel& kernel, const StageUpdate& update);

} // namespace lumivant::processor
