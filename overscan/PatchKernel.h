#pragma once
// One film-damage kind (dust, hairs, scratches) drawn over a picture: how many patches (the kind's
// amount, jittered unless frozen), which images (size class by size class, weighted by the size
// balance), where and how each lies (random records, fitted to the visible part and resolution),
// drawn in passes of up to six patches. With `freeze` the choices come from the patch parameter
// cache, so the damage stays in place between renders. process() never throws: a pass that
// cannot be bound is skipped, and a run that drew nothing copies its source.
#include "framework/shaders/shared/PatchParams.h"
#include "gpu/PassKernel.h"
#include "state/PatchState.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace lumivant {

class MemoryHolder;
class PatchBundle;

namespace impl {

// What a patch kernel and its passes share.
struct PatchKernelImpl {
    states::PatchState patch;
    std::shared_ptr<const PatchBundle> bundle;
    bool amount_jitter = false;
    bool freeze = false;
    std::shared_ptr<TextureHolder> damage_mask; // 1 x 1: none
    std::vector<std::shared_ptr<TextureHolder>> textures; // chosen images, in choice order
    std::shared_ptr<TextureHolder> placeholder;           // bound when no image was chosen
    std::int32_t inverse_budget = 0; // records still to be drawn inverted, plus one

    // floor(amount x f): f = 1 when frozen, else the kind's amount factor.
    std::uint64_t patch_count() const;
};

// One launch of kernel_lumivant_patch0N_overlay for the slots first ... first + count - 1.
class PatchNxKernel : public lumivant::Kernel {
public:
    PatchNxKernel(const void* command_queue, const std::string& kernel_name, std::int32_t first, std::int32_t count,
                  std::shared_ptr<PatchKernelImpl> record, std::shared_ptr<TextureHolder> source,
                  std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
                  const std::string& library_path = {});
    ~PatchNxKernel() override;

    using lumivant::Kernel::process;
    // Prepares every slot (image, record, device buffer) and launches; false, without a launch,
    // when a slot could not be prepared.
    bool run();
    void process() override { run(); }

    // A fresh random record of the kind's settings (the inverse budget counts down).
    patch_params_t make_params();
    // The record's place and size moved from the whole picture to the rendered part at its
    // resolution.
    void fit_to_viewport(patch_params_t& record) const;

private:
    void collect_textures();

    std::shared_ptr<PatchKernelImpl> record_;
    std::int32_t first_;
    std::int32_t count_;
    std::vector<std::shared_ptr<MemoryHolder>> buffers_;
};

} // namespace impl

class PatchKernel : public PassKernel {
public:
    struct Flags {
        bool amount_jitter = false;
        bool freeze = false;
        std::shared_ptr<TextureHolder> damage_mask; // multiplies every patch; 1 x 1 or empty: none
    };

    PatchKernel(const void* command_queue, const states::PatchState& patch, std::shared_ptr<const PatchBundle> bundle,
                Flags flags, std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
                bool wait_until_completed = false, const std::string& library_path = {});
    ~PatchKernel() override;

    // New settings of the kind; the chosen images are chosen again.
    void update(const states::PatchState& patch);

    using Kernel::process;
    void process() override;

    // The kernels of the passes of the last run, in order (diagnostics and tests).
    const std::vector<std::string>& launched() const { return launched_; }
    const std::shared_ptr<impl::PatchKernelImpl>& record() const { return record_; }

private:
    std::shared_ptr<impl::PatchKernelImpl> record_;
    std::vector<std::string> launched_;
};

} // namespace lumivant
