#pragma once
// The print stage: the print exposure, contrast and colour density (optionally through the
// response curves of a print process) evaluated once per setting into a 65-point print LUT, which
// every pixel is then looked up in and mixed with by the stage's strength.
#include "gpu/Kernel.h"
#include "state/State.h"

namespace lumivant {

namespace impl {

// Evaluates the print curves over the identity cube into the print LUT, in one 3D launch; the
// textures it is given are ignored.
class FilmPrintKernelProfile : public lumivant::Kernel {
public:
    static constexpr std::uint64_t lut_size = 65;

    FilmPrintKernelProfile(const void* command_queue, const State& state, bool wait_until_completed = false,
                           const std::string& library_path = {});
    ~FilmPrintKernelProfile() override;

    void set_state(const State& state) { print_ = state.print_options; }
    const std::shared_ptr<TextureHolder>& get_print_lut() const { return print_lut_; }
    // The identity cube the curves are evaluated over: one for every queue of a context.
    const std::shared_ptr<TextureHolder>& get_identity() const { return identity_; }

    void process(const std::shared_ptr<TextureHolder>& source,
                 const std::shared_ptr<TextureHolder>& destination) override;
    void process() override;
    void setup(CommandEncoder& encoder) override;
    // Binds what the stage's result depends on in place of its LUT (the settings the LUT is
    // evaluated from) and its opacity: the key of a cube the stage is baked into.
    void bind_settings(CommandEncoder& encoder) const;

private:
    states::Print print_;
    std::shared_ptr<TextureHolder> identity_;
    std::shared_ptr<TextureHolder> print_lut_;
};

} // namespace impl

class FilmPrintKernel : public Kernel {
public:
    FilmPrintKernel(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                    std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
                    const std::string& library_path = {});
    ~FilmPrintKernel() override;

    // Takes the print section; the print LUT is evaluated for it by the next run.
    void update(const State& state);
    // How far the printed image replaces the input: 0 for neutral settings, 1 with emulation.
    float get_opacity() const;
    const std::shared_ptr<impl::FilmPrintKernelProfile>& get_profile() const { return profile_; }

    // Evaluates the print LUT when the settings changed and the stage changes the image; process()
    // does it first, a fused run before it binds the stage.
    void prepare_lut();
    void process() override;
    void setup(CommandEncoder& encoder) override;
    // Binds what the stage's result depends on in place of its LUT (the settings the LUT is
    // evaluated from) and its opacity: the key of a cube the stage is baked into.
    void bind_settings(CommandEncoder& encoder) const;

private:
    states::Print print_;
    bool lut_pending_ = true;
    std::shared_ptr<impl::FilmPrintKernelProfile> profile_;
};

} // namespace lumivant
