#include "processor/Film.h"

#include "processor/Base.h"
#include "processor/OutputBlendKernel.h"
#include "processor/Post.h"

#include "gpu/opencl/Program.h"

namespace lumivant::processor {

Film::Film(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
           std::shared_ptr<TextureHolder> destination, std::shared_ptr<ViewPortHolder> viewport, bool wait,
           const std::string& library_path)
    : Filter(command_queue, source, destination, wait, library_path) {
    base_ = std::make_shared<Base>(command_queue, state, source, destination, wait, library_path);
    post_ = std::make_shared<Post>(command_queue, state, source, source, destination, wait, library_path);
    name = "Film Filter";
    add(std::static_pointer_cast<Filter>(base_), true, true);
    add(std::static_pointer_cast<Filter>(post_), true, true);
    base_->set_mask_texture(viewport);
    update(state);
}

Film::~Film() = default;

void Film::update(const State& state) {
    base_->update(state);
    post_->update(state);
}

void Film::process(bool in_place) {
    // Both chains are in-place items: the post chain's first stage, the output blend, receives
    // what the base chain's last item wrote, so a fused run ending the base chain may blend as its
    // last step. A run that stops between the chains (an error, a superseded background run)
    // leaves no mark for the next one.
    const std::shared_ptr<OutputBlendKernel> blend = post_->output_blend();
    const bool blend_runs = blend && blend->get_original() && post_->index_of(blend) >= 0 &&
                            post_->is_enabled(static_cast<std::size_t>(post_->index_of(blend)));
    base_->set_run_tail(blend_runs ? blend : nullptr);
    struct Unmark {
        Base& base;
        const std::shared_ptr<OutputBlendKernel>& blend;
        ~Unmark() {
            base.set_run_tail(nullptr);
            if (blend) blend->set_applied_by_run(false);
        }
    } unmark{*base_, blend};
    if (blend) blend->set_applied_by_run(false);
    // A film whose destination is its source works on that one texture throughout: no chain
    // takes an image-sized texture of its own between them.
    Filter::process(in_place || (get_source() && get_source() == get_destination()));
    opencl::store_program_binaries();
}

void Film::set_source(const std::shared_ptr<TextureHolder>& source) {
    Filter::set_source(source);
    if (post_)
        post_->set_original(source);
}

} // namespace lumivant::processor
