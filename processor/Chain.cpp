#include "processor/Chain.h"

#include "processor/ChainRules.h"

namespace lumivant::processor {

Chain::Chain(std::string name, const std::vector<Stage>& stages, const void* command_queue, const State& state,
             std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination, bool wait,
             const std::string& library_path)
    : Filter(command_queue, std::move(source), std::move(destination), wait, library_path), stages_(stages) {
    this->name = std::move(name);
    const StageContext context{command_queue, wait, library_path};
    kernels_.reserve(stages_.size());
    for (const Stage& stage : stages_) {
        kernels_.push_back(stage.built(state) ? stage.create(context, state) : nullptr);
        if (const auto& kernel = kernels_.back()) add(kernel, !stage.joins_enabled || stage.joins_enabled(state));
    }
    for (std::size_t i = 0; i < stages_.size(); ++i)
        if (kernels_[i] && stages_[i].connect) stages_[i].connect(*kernels_[i], *this);
}

Chain::~Chain() = default;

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
