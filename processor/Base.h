#pragma once
// The base chain of the film filter: one image's State turned into the ordered film-effect
// kernels, one per row of base_stages() (FilmStages.cpp) whose section is built. Which kernels
// exist is decided once, in the constructor; update() refreshes their parameters and switches
// them by their rules.
#include "processor/Chain.h"

#include <memory>
#include <string>

namespace lumivant {
class CAReductionKernel;
class CameraProfileKernel;
class FilmProfileKernel;
class FilmPrintProfileKernel;
class StreamTransform;
class VignetteKernel;
} // namespace lumivant

namespace lumivant::processor {

class Base : public Chain {
public:
    Base(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
         std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
         const std::string& library_path = {});
    ~Base() override;

    void update(const State& state);
    // The region of the full frame the image shows; read by update(), so set it first.
    void set_mask_texture(const std::shared_ptr<ViewPortHolder>& viewport) { viewport_ = viewport; }

    std::shared_ptr<StreamTransform> input_transform() const;
    std::shared_ptr<StreamTransform> output_transform() const;
    std::shared_ptr<StreamTransform> cineon_print_transform() const;
    std::shared_ptr<CameraProfileKernel> camera_profile() const;
    std::shared_ptr<CAReductionKernel> ca_reduction() const;
    std::shared_ptr<VignetteKernel> vignette() const;
    std::shared_ptr<FilmProfileKernel> film_profile() const;
    std::shared_ptr<FilmPrintProfileKernel> print_profile() const;

private:
    std::shared_ptr<ViewPortHolder> viewport_;
};

} // namespace lumivant::processor
