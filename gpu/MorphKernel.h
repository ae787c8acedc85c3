#pragma once
// Separable neighbourhood filters run as a horizontal and a vertical pass, repeated: dilation
// (maximum), erosion (minimum) and the L*a*b* chroma average of the chromatic-aberration masks.
#include "gpu/Kernel.h"

#include <cstdint>
#include <string>

namespace lumivant {

class MorphKernel : public Kernel {
public:
    // size: half width of the line, 2 * size + 1 samples; iterations: repeats of both passes.
    MorphKernel(const void* command_queue, const std::string& kernel_name,
                const std::shared_ptr<TextureHolder>& source, const std::shared_ptr<TextureHolder>& destination,
                std::uint64_t size, std::uint64_t iterations, bool wait_until_completed = false,
                const std::string& library_path = {});

    std::uint64_t get_size() const { return size_; }
    std::uint64_t get_iterations() const { return iterations_; }

    using Kernel::process;
    void process() override;

protected:
    // What a pass reads of its input: the texture itself unless a filter converts it first.
    virtual std::shared_ptr<TextureHolder> pass_input(const std::shared_ptr<TextureHolder>& input);

private:
    void pass(const std::shared_ptr<TextureHolder>& from, const std::shared_ptr<TextureHolder>& to, std::int32_t dx,
              std::int32_t dy);

    std::uint64_t size_;
    std::uint64_t iterations_;
};

class DilateKernel : public MorphKernel {
public:
    DilateKernel(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                 const std::shared_ptr<TextureHolder>& destination, std::uint64_t size, std::uint64_t iterations,
                 bool wait_until_completed = false, const std::string& library_path = {});
};

class ErodeKernel : public MorphKernel {
public:
    ErodeKernel(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                const std::shared_ptr<TextureHolder>& destination, std::uint64_t size, std::uint64_t iterations,
                bool wait_until_completed = false, const std::string& library_path = {});
};

// Each pass reads its input converted to L*a*b* once ("kernel_saturation_lab"), not once per
// neighbour that reads it.
class SaturationAverage : public MorphKernel {
public:
    SaturationAverage(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                      const std::shared_ptr<TextureHolder>& destination, std::uint64_t size,
                      std::uint64_t iterations, bool wait_until_completed = false,
                      const std::string& library_path = {});

protected:
    std::shared_ptr<TextureHolder> pass_input(const std::shared_ptr<TextureHolder>& input) override;

private:
    Function to_lab_;
};

} // namespace lumivant
