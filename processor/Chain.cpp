#include "processor/Chain.h"

#include "app/ParallelLoop.h"
#include "gpu/LaunchPriority.h"
#include "processor/ChainRules.h"
#include "processor/PointwiseRunKernel.h"

#include <optional>

namespace lumivant::processor {

Chain::Chain(std::string name, const std::vector<Stage>& stages, const void* command_queue, const State& state,
             std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination, bool wait,
             const std::string& library_path)
    : Filter(command_queue, std::move(source), std::move(destination), wait, library_path), stages_(stages) {
    this->name = std::move(name);
    make_stages(StageContext{command_queue, wait, library_path}, state);
    std::size_t pointwise_stages = 0;
    for (std::size_t i = 0; i < stages_.size(); ++i) {
        if (const auto& kernel = kernels_[i]) {
            add(kernel, !stages_[i].joins_enabled || stages_[i].joins_enabled(state));
            item_rows_.push_back(i);
            if (stages_[i].pointwise) ++pointwise_stages;
        }
    }
    for (std::size_t i = 0; i < stages_.size(); ++i)
        if (kernels_[i] && stages_[i].connect) stages_[i].connect(*kernels_[i], *this);
    if (pointwise_stages >= 2) pointwise_run_ = std::make_shared<PointwiseRunKernel>(command_queue, wait, library_path);
}

Chain::~Chain() = default;

void Chain::make_stages(const StageContext& context, const State& state) {
    kernels_.assign(stages_.size(), nullptr);
    std::vector<std::size_t> aside;
    for (std::size_t i = 0; i < stages_.size(); ++i)
        if (stages_[i].made_aside && stages_[i].built(state)) aside.push_back(i);
    // The loop's first part makes the other stages in row order; each later one a stage made aside. A part may
    // run on any thread of the loop: a background run's stages are made as on a background thread.
    const bool background = launch_priority::is_background_thread();
    const int parts = 1 + static_cast<int>(aside.size());
    parallel_for(
        0, parts,
        [&](int first, int end) {
            std::optional<launch_priority::BackgroundScope> scope;
            if (background && !launch_priority::is_background_thread()) scope.emplace();
            for (int part = first; part < end; ++part) {
                if (part > 0) {
                    const std::size_t row = aside[static_cast<std::size_t>(part - 1)];
                    kernels_[row] = stages_[row].create(context, state);
                    continue;
                }
                for (std::size_t row = 0; row < stages_.size(); ++row)
                    if (!stages_[row].made_aside && stages_[row].built(state))
                        kernels_[row] = stages_[row].create(context, state);
            }
        },
        parts);
}

void Chain::update_stages(const State& state, const std::shared_ptr<ViewPortHolder>& viewport) {
    const StageUpdate update{state, viewport, *this};
    for (std::size_t i = 0; i < stages_.size(); ++i) {
        const auto& kernel = kernels_[i];
        if (!kernel) continue;
        const Stage& stage = stages_[i];
        if (stage.refresh) stage.refresh(*kernel, update);
        if (!stage.enabled) continue;
        if (const std::optional<bool> enabled = stage.enabled(state)) set_enabled(kernel, *enabled);
    }
}

bool Chain::fusable_item(std::size_t item) const {
    if (item >= item_rows_.size()) return false;
    const Stage& stage = stages_[item_rows_[item]];
    const auto& kernel = kernels_[item_rows_[item]];
    return stage.pointwise && (!stage.pointwise->applies || stage.pointwise->applies(*kernel));
}

std::size_t Chain::run_together(std::size_t index, const std::shared_ptr<TextureHolder>& source,
                                const std::shared_ptr<TextureHolder>& target) {
    if (!pointwise_run_ || !pointwise_runs() || !fusable_item(index)) return index;
    std::vector<std::size_t> members;
    std::size_t after = index;
    bool ends_chain = true;
    for (std::size_t item = index; item < item_count(); ++item) {
        if (!is_enabled(item)) continue;
        const Stage& stage = stages_[item_rows_[item]];
        if (!stage.pointwise) {
            // A stage that would only copy is no reason for a second pass over the image.
            if (stage.passes_through && stage.passes_through(*kernels_[item_rows_[item]])) continue;
            ends_chain = false;
            break;
        }
        // An enabled pointwise stage that leaves the image as it is neither runs nor ends the run.
        if (fusable_item(item)) members.push_back(item);
        after = item + 1;
    }
    // Nothing after the run changes the image: the blend that follows the chain is its last step,
    // unless the run writes over the blend's unprocessed image (a film run in place on its source:
    // the blend's own stage then finds the processed image there, and so must the run's).
    const OutputBlendKernel* tail = ends_chain && run_tail_ && blend_in_runs() && run_tail_->get_original() != target
                                        ? run_tail_.get()
                                        : nullptr;
    if (members.size() < 2) return index;
    std::vector<PointwiseRunKernel::Member> slots;
    for (std::size_t row = 0; row < stages_.size(); ++row) {
        if (!stages_[row].pointwise) continue;
        Kernel* kernel = nullptr;
        for (const std::size_t item : members)
            if (item_rows_[item] == row) kernel = kernels_[row].get();
        slots.push_back({&stages_[row], kernel});
    }
    pointwise_run_->run(slots, source, target, tail);
    if (tail) run_tail_->set_applied_by_run(true);
    return after;
}

std::vector<Chain::Slot> Chain::slots() const {
    std::vector<Slot> result;
    for (std::size_t i = 0; i < stages_.size(); ++i)
        if (kernels_[i])
            result.push_back({stages_[i].slot, is_enabled(static_cast<std::size_t>(index_of(kernels_[i])))});
    return result;
}

std::shared_ptr<Kernel> Chain::kernel_of(std::string_view slot) const {
    for (std::size_t i = 0; i < stages_.size(); ++i)
        if (stages_[i].slot == slot) return kernels_[i];
    return nullptr;
}

void take_viewport(Kernel& kernel, const StageUpdate& update) {
    if (rules::viewport_to_kernels(update.state)) kernel.set_viewport(update.viewport);
}

} // namespace lumivant::processor
