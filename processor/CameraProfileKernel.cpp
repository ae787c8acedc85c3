/*
 * Applies a camera profile's lookup cube to the image. The constructor and update both store the
 * state and request the matching profile from the shared CameraProfileCache; process then uses
 * has_lut to choose between the cube and a plain copy, and setup binds the cube's texture.
 */
#include "processor/CameraProfileKernel.h"

#include "gpu/CLut.h"
#include "gpu/PassKernel.h"
#include "profiles/CameraProfileCache.h"

namespace lumivant {

CameraProfileKernel::CameraProfileKernel(const void* command_queue, const State& state,
                                         std::shared_ptr<TextureHolder> source,
                                         std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                                         const std::string& library_path)
    : Kernel(command_queue, "kernel_lumivant_camera_profile", std::move(source), std::move(destination),
             wait_until_completed, library_path) {
    update(state);
}

CameraProfileKernel::~CameraProfileKernel() = default;

void CameraProfileKernel::update(const State& state) {
    state_ = state;
    const auto& profile = state_.input.camera.profile;
    // The input space is part of the request, so a changed space needs an update call to get its
    // own cube.
    profile_ = CameraProfileCache::instance().get(get_command_queue(), profile.full_path(), profile.cache_dir_path,
                                                  profilePayloadKey(), state_.input.space, profile_variant);
}

// Tests each link before following it, as the profile, its LUT or the texture may be empty.
bool CameraProfileKernel::has_lut() const {
    return profile_ && profile_->lut() && profile_->lut()->get_texture();
}

void CameraProfileKernel::process() {
    if (has_lut()) {
        Kernel::process();
        return;
    }
    // Returning without this copy would leave the destination unwritten for whatever reads it
    // next.
    PassKernel pass(get_command_queue(), get_source(), get_destination(), get_wait_completed(), {});
    pass.process();
}

void CameraProfileKernel::setup(CommandEncoder& encoder) {
    if (has_lut()) encoder.bind(profile_->lut()->get_texture());
}

} // namespace lumivant
