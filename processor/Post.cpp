#include "processor/Post.h"

#include "processor/ChainRules.h"
#include "processor/OutputBlendKernel.h"

namespace lumivant::processor {

Post::Post(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
           std::shared_ptr<TextureHolder> original, std::shared_ptr<TextureHolder> destination, bool wait,
           const std::string& library_path)
    : Filter(command_queue, std::move(source), std::move(destination), wait, library_path) {
    name = "Post Filter";
    if (state.output.include) {
        output_blend_ = std::make_shared<OutputBlendKernel>(command_queue, state, std::move(original), nullptr,
                                                            nullptr, wait, library_path);
        add(output_blend_, true);
    }
}

Post::~Post() = default;

void Post::update(const State& state) {
    if (output_blend_)
        output_blend_->set_state(state);
    const bool overlays = rules::overlay_transforms(state);
    set_enabled(input_transform_, overlays);
    set_enabled(output_transform_, overlays);
}

void Post::set_original(const std::shared_ptr<TextureHolder>& original) {
    if (output_blend_)
        output_blend_->set_original(original);
}

} // namespace lumivant::processor
