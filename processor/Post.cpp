/*
 * Builds a Chain from the post_stages() table and gives typed access to its stages by name. The
 * unprocessed image does not go through the Chain constructor: it is handed to the output blend
 * once the base is built, and again at each set_original().
 */
#include "processor/Post.h"

#include "gpu/StreamTransform.h"
#include "processor/ClippingColorsKernel.h"
#include "processor/FalseColorsKernel.h"
#include "processor/FilmStages.h"
#include "processor/GateWeaveKernel.h"
#include "processor/OutputBlendKernel.h"

namespace lumivant::processor {

Post::Post(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
           std::shared_ptr<TextureHolder> original, std::shared_ptr<TextureHolder> destination, bool wait,
           const std::string& library_path)
    : Chain("Post Filter", post_stages(), command_queue, state, std::move(source), std::move(destination), wait,
            library_path) {
    // Has to wait for the constructor body, since it looks the blend up among the stages of the
    // finished base.
    set_original(original);
}

Post::~Post() = default;

void Post::update(const State& state) { update_stages(state, nullptr); }

void Post::set_original(const std::shared_ptr<TextureHolder>& original) {
    // Without an output blend stage the image is dropped here, not remembered for later.
    if (const auto blend = output_blend()) blend->set_original(original);
}

// The text is the lookup key, so it has to match the stage's name in the table; set_original()
// checks the result for null before using it.
std::shared_ptr<OutputBlendKernel> Post::output_blend() const { return stage<OutputBlendKernel>("output blend"); }
std::shared_ptr<GateWeaveKernel> Post::gate_weave() const { return stage<GateWeaveKernel>("gate weave"); }
std::shared_ptr<StreamTransform> Post::input_transform() const { return stage<StreamTransform>("input transform"); }
std::shared_ptr<FalseColorsKernel> Post::false_colors() const { return stage<FalseColorsKernel>("false colours"); }
std::shared_ptr<ClippingColorsKernel> Post::clipping_colors() const {
    return stage<ClippingColorsKernel>("clipping colours");
}
std::shared_ptr<StreamTransform> Post::output_transform() const { return stage<StreamTransform>("output transform"); }

} // namespace lumivant::processor
