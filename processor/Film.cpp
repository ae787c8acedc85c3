#include "processor/Film.h"

#include "processor/Base.h"
#include "processor/Post.h"

#include "gpu/LaunchPriority.h"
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
    if (in_place || !straight_into_destination())
        Filter::process(in_place);
    else
        process_into_destination();
    opencl::store_program_binaries();
}

bool Film::straight_into_destination() const {
    const auto& source = get_source();
    const auto& destination = get_destination();
    return source && destination && source != destination && destination->get_desc() == source->get_desc() &&
           is_enabled(0) && is_enabled(1);
}

void Film::process_into_destination() {
    // The base chain writes the destination and the post chain works on it in place, as each
    // already works in place on its own target: no image-sized texture of the filter's own.
    const auto source = get_source();
    const auto destination = get_destination();
    launch_priority::await_turn();
    base_->process(source, destination, true);
    launch_priority::await_turn();
    post_->process(destination, destination, true);
    // As after any run: the chains hold the images only while they run.
    for (const auto& chain : {std::static_pointer_cast<Filter>(base_), std::static_pointer_cast<Filter>(post_)}) {
        chain->Filter::set_source(nullptr);
        chain->Filter::set_destination(nullptr);
    }
}

void Film::set_source(const std::shared_ptr<TextureHolder>& source) {
    Filter::set_source(source);
    if (post_)
        post_->set_original(source);
}

} // namespace lumivant::processor
