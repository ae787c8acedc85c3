#pragma once
// Separable convolution per channel: each channel is convolved (at the scale its weight function
// asks for) along rows and then columns and written into the destination. Channels with the same
// weights and scale (the usual case: one radius for red, green and blue) are blurred together,
// one RGBA pass per direction (SeparableBlur.h); only channels of different radii are split into
// float channel planes and merged back. GaussianBlur and OpticalResolution supply the weight
// functions.
#include "gpu/ChannelImages.h"
#include "gpu/Kernel.h"
#include "gpu/PassKernel.h"
#include "gpu/SeparableBlur.h"
#include "gpu/TransformTypes.h"

#include <any>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumivant {

namespace impl {
struct UnaryKernelImpl;
}

class UnaryKernel : public PassKernel {
public:
    // Clears and fills the channel's weights (empty: the channel is left alone) and returns the
    // fraction of the image size at which the channel is convolved.
    using WeightsFunction = std::function<float(int channel, std::vector<float>& weights, const std::any& user_data)>;

    struct Options {
        WeightsFunction row_weights;
        WeightsFunction column_weights;
        std::any user_data;
        float amplify = 1.0f;
        std::int32_t edge_mode = LMVT_ADDRESS_CLAMP;
    };

    UnaryKernel(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                const std::shared_ptr<TextureHolder>& destination, const Options& options,
                const ChannelTransform& transform, bool wait_until_completed = false,
                const std::string& library_path = {});
    ~UnaryKernel() override;

    virtual void set_options(const Options& options);
    virtual const Options& get_options() const;
    virtual Options& get_options();
    virtual void set_user_data(const std::any& user_data);
    void set_transform(const ChannelTransform& transform);

    // Scale (row, column) and weight counts of a channel after the last update.
    std::array<float, 2> get_channel_scale(int channel) const;
    std::size_t get_row_size(int channel) const;
    std::size_t get_column_size(int channel) const;

    using Kernel::process;
    void process() override;

protected:
    // One launch with other user data; the stored user data is put back afterwards.
    void process_with_user_data(const std::any& user_data);

private:
    std::shared_ptr<impl::UnaryKernelImpl> impl_;
};

struct GaussianBlurOptions {
    std::array<float, 4> radius{0.0f, 0.0f, 0.0f, 0.0f};
    float accuracy = 0.001f;
};

// The largest radius blurred at full size.
inline constexpr float kGaussianFullSizeRadius = 17.0f;

// The Gaussian weights of channel i; radii above 17 are halved (and the channel scale halved)
// until they are at most 17. NaN, infinite and negative radii throw InvalidBlurRadius.
float gaussian_weights_function(int channel, std::vector<float>& weights, const std::any& user_data);

class GaussianBlur : public UnaryKernel {
public:
    GaussianBlur(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                 const std::shared_ptr<TextureHolder>& destination, const std::array<float, 4>& radius,
                 const ChannelTransform& transform = {}, int edge_mode = LMVT_ADDRESS_CLAMP, float accuracy = 0.001f,
                 bool wait_until_completed = false, const std::string& library_path = {});
    // Blurs red, green and blue by radius; alpha is left alone.
    GaussianBlur(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                 const std::shared_ptr<TextureHolder>& destination, float radius,
                 const ChannelTransform& transform = {}, int edge_mode = LMVT_ADDRESS_CLAMP, float accuracy = 0.001f,
                 bool wait_until_completed = false, const std::string& library_path = {});

    // Throws InvalidBlurRadius (Error 606) for NaN, infinite or negative radii, before any work.
    void set_radius(const std::array<float, 4>& radius);

    // Radii larger than the source can show are blurred with the largest one it can.
    using UnaryKernel::process;
    void process() override;
};

using DeresolutionOptions = std::array<float, 4>;

float deresolution_weights_function(int channel, std::vector<float>& weights, const std::any& user_data);

class OpticalResolution : public UnaryKernel {
public:
    OpticalResolution(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                      const std::shared_ptr<TextureHolder>& destination, const DeresolutionOptions& values,
                      const ChannelTransform& transform = {}, int edge_mode = LMVT_ADDRESS_CLAMP,
                      bool wait_until_completed = false, const std::string& library_path = {});
    OpticalResolution(const void* command_queue, const DeresolutionOptions& values,
                      const ChannelTransform& transform = {}, int edge_mode = LMVT_ADDRESS_CLAMP,
                      bool wait_until_completed = false, const std::string& library_path = {});
    OpticalResolution(const void* command_queue, float value, const ChannelTransform& transform = {},
                      int edge_mode = LMVT_ADDRESS_CLAMP, bool wait_until_completed = false,
                      const std::string& library_path = {});

    // Values larger than the source's longer side are applied as that side.
    using UnaryKernel::process;
    void process() override;
};

} // namespace lumivant
