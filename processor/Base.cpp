/*
 * Binds the base_stages() table to the generic Chain, which makes and runs the kernels, and gives
 * typed access to single stages. The accessors find a kernel by its row's slot string and cast it,
 * so a renamed slot or another kernel class gives an empty pointer, not a compile error.
 */
#include "processor/Base.h"

#include "gpu/StreamTransform.h"
#include "processor/CAReductionKernel.h"
#include "processor/CameraProfileKernel.h"
#include "processor/FilmProfileKernel.h"
#include "processor/FilmStages.h"
#include "processor/VignetteKernel.h"

namespace lumivant::processor {

Base::Base(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
           std::shared_ptr<TextureHolder> destination, bool wait, const std::string& library_path)
    : Chain("Base Filter", base_stages(), command_queue, state, std::move(source), std::move(destination), wait,
            library_path) {}

Base::~Base() = default;

// A stage that was not built at construction stays absent here, even if the new state turns it on.
void Base::update(const State& state) { update_stages(state, viewport_); }

// Empty when the stage was not built, so callers must check; a stage that is merely switched off
// is still returned.
std::shared_ptr<StreamTransform> Base::input_transform() const { return stage<StreamTransform>("input transform"); }
std::shared_ptr<StreamTransform> Base::output_transform() const { return stage<StreamTransform>("output transform"); }
std::shared_ptr<StreamTransform> Base::cineon_print_transform() const {
    return stage<StreamTransform>("cineon print transform");
}
std::shared_ptr<CameraProfileKernel> Base::camera_profile() const {
    return stage<CameraProfileKernel>("camera profile");
}
std::shared_ptr<CAReductionKernel> Base::ca_reduction() const {
    return stage<CAReductionKernel>("chromatic aberration reduction");
}
std::shared_ptr<VignetteKernel> Base::vignette() const { return stage<VignetteKernel>("vignette"); }
std::shared_ptr<FilmProfileKernel> Base::film_profile() const { return stage<FilmProfileKernel>("film profile"); }
std::shared_ptr<FilmPrintProfileKernel> Base::print_profile() const {
    return stage<FilmPrintProfileKernel>("print profile");
}

} // namespace lumivant::processor
