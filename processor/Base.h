#pragma once
// The base chain of the film filter: one image's State turned into the ordered film-effect
// kernels. Which kernels exist is decided once, by the built flags of the sections, in the
// constructor; update() refreshes their parameters and switches them by the enabled flags.
#include "gpu/Filter.h"
#include "gpu/StreamTransform.h"
#include "gpu/ViewPortHolder.h"
#include "state/State.h"

#include <memory>
#include <string>
#include <vector>

namespace lumivant {
class CameraProfileKernel;
class FilmProfileKernel;
class FilmPrintProfileKernel;
} // namespace lumivant

namespace lumivant::processor {

class Base : public Filter {
public:
    Base(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
         std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
         const std::string& library_path = {});
    ~Base() override;

    void update(const State& state);
    // The region of the full frame the image shows; read by update(), so set it first.
    void set_mask_texture(const std::shared_ptr<ViewPortHolder>& viewport) { viewport_ = viewport; }

    // One item of the chain in run order: the slot's name and its enabled flag.
    struct Slot {
        std::string name;
        bool enabled = false;
        bool operator==(const Slot&) const = default;
    };
    std::vector<Slot> slots() const;

    const std::shared_ptr<StreamTransform>& input_transform() const { return input_transform_; }
    const std::shared_ptr<StreamTransform>& output_transform() const { return output_transform_; }
    const std::shared_ptr<StreamTransform>& cineon_print_transform() const { return cineon_print_transform_; }
    const std::shared_ptr<CameraProfileKernel>& camera_profile() const { return camera_profile_; }
    const std::shared_ptr<FilmProfileKernel>& film_profile() const { return film_profile_; }
    const std::shared_ptr<FilmPrintProfileKernel>& print_profile() const { return print_profile_; }

private:
    // Members in the order of the chain's slots. Slots that no kernel fills yet are absent:
    // source boost, film compression, chromatic aberration reduction, white balance, film and
    // scan grain, halation, bloom and their mixer, film normalize, expand, film print, saturation,
    // colour head, vignette, film damage and overscan each arrive with their own kernel class,
    // created here under their section's built flag at their place in the chain.
    std::shared_ptr<StreamTransform> input_transform_;
    std::shared_ptr<StreamTransform> output_transform_;
    std::shared_ptr<StreamTransform> cineon_print_transform_;
    std::shared_ptr<CameraProfileKernel> camera_profile_;
    std::shared_ptr<FilmProfileKernel> film_profile_;
    std::shared_ptr<FilmPrintProfileKernel> print_profile_;
    std::shared_ptr<ViewPortHolder> viewport_;
};

} // namespace lumivant::processor
