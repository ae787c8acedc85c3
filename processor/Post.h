#pragma once
// The post chain of the film filter: the output blend of the film-processed image with the
// unprocessed one, then gate weave and the analysis overlays between a decoding and a
// re-encoding colour-space transform; one kernel per row of post_stages() (FilmStages.cpp)
// whose section is built.
#include "processor/Chain.h"

#include <memory>
#include <string>

namespace lumivant {
class ClippingColorsKernel;
class FalseColorsKernel;
class GateWeaveKernel;
class OutputBlendKernel;
class StreamTransform;
} // namespace lumivant

namespace lumivant::processor {

class Post : public Chain {
public:
    Post(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
         std::shared_ptr<TextureHolder> original, std::shared_ptr<TextureHolder> destination,
         bool wait_until_completed = false, const std::string& library_path = {});
    ~Post() override;

    void update(const State& state);
    // The unprocessed image the output blend mixes with; nothing without an output section.
    void set_original(const std::shared_ptr<TextureHolder>& original);

    std::shared_ptr<OutputBlendKernel> output_blend() const;
    std::shared_ptr<GateWeaveKernel> gate_weave() const;
    std::shared_ptr<StreamTransform> input_transform() const;
    std::shared_ptr<FalseColorsKernel> false_colors() const;
    std::shared_ptr<ClippingColorsKernel> clipping_colors() const;
    std::shared_ptr<StreamTransform> output_transform() const;
};

} // namespace lumivant::processor
