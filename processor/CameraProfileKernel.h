#pragma once
// The camera profile stage: the image through the selected camera profile's cube. Without a
// loaded LUT it copies its source.
#include "gpu/Kernel.h"
#include "state/State.h"

namespace lumivant {

class CameraProfile;

class CameraProfileKernel : public Kernel {
public:
    static constexpr std::int32_t profile_variant = 2;

    CameraProfileKernel(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                        std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
                        const std::string& library_path = {});
    ~CameraProfileKernel() override;

    void update(const State& state);
    void process() override;
    void setup(CommandEncoder& encoder) override;

    const std::shared_ptr<CameraProfile>& get_profile() const { return profile_; }
    bool has_lut() const;

private:
    State state_;
    std::shared_ptr<CameraProfile> profile_;
};

} // namespace lumivant
