#pragma once
// Blends an overlay texture over a source into a destination through a mask, with one of the
// nine blending modes and one of the four resampling modes.
#include "gpu/Kernel.h"
#include "gpu/TransformTypes.h"

#include <memory>
#include <string>

namespace lumivant {

class BlendKernel : public Kernel {
public:
    // An empty mask is replaced by a white 1 x 1 texture, bound but never read: the opacity alone
    // weighs the overlay, as a white mask would.
    BlendKernel(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                const std::shared_ptr<TextureHolder>& destination, const std::shared_ptr<TextureHolder>& overlay,
                const std::shared_ptr<TextureHolder>& mask, float opacity, int mode, int int_mode,
                bool wait_until_completed = false, const std::string& library_path = {});

    void set_opacity(float opacity) { opacity_ = opacity; }
    void set_overlay(const std::shared_ptr<TextureHolder>& overlay) { overlay_ = overlay; }

    const std::shared_ptr<TextureHolder>& get_overlay() const { return overlay_; }
    const std::shared_ptr<TextureHolder>& get_mask() const { return mask_; }
    float get_opacity() const { return opacity_; }
    int get_mode() const { return mode_; }
    int get_int_mode() const { return int_mode_; }
    bool get_has_mask() const { return has_mask_; }

    // Binds overlay, mask flag, opacity, modes and mask; throws when no overlay is set, so the
    // kernel never runs with another object's stale arguments.
    void setup(CommandEncoder& encoder) override;

private:
    std::shared_ptr<TextureHolder> overlay_;
    std::shared_ptr<TextureHolder> mask_;
    float opacity_;
    int mode_;
    int int_mode_;
    bool has_mask_;
};

} // namespace lumivant
