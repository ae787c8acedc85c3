#pragma once
// Red, green, blue and luma histograms of an image counted on the GPU: per-work-group partial
// histograms in local memory ("kernel_histogram_image"), summed by a second small launch
// ("kernel_sum_partial_histogram_image").
#include "gpu/Error.h"
#include "gpu/HistogramTypes.h"
#include "gpu/Kernel.h"
#include "state/ColorSpace.h"

#include <armadillo>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumivant {

class MemoryHolder;

struct HistogramOptions {
    bool clip_edges = false;
    float left_edge = 1.0f;
    float right_edge = 1.0f;
    struct Transform {
        bool enabled = false;
        ColorSpace space;
        std::int32_t direction = 0;
    } transform;
    std::int32_t luma_type = LUMIVANT_LUMA_TYPE_YCbCr; // LUMIVANT_LumaType_t
};

struct Histogram {
    using Channel = arma::Col<float>;

    Histogram(std::uint64_t channels = 4, std::uint64_t bins = 256);
    // Takes the number of vectors as the channel count and the first one's length as the size.
    Histogram& operator=(const std::vector<std::vector<float>>& values);
    Channel channel(std::size_t index) const { return channels.at(index); }

    std::uint64_t size = 0;
    std::uint64_t channels_count = 0;
    std::vector<Channel> channels;
};

// Scales a channel so that its largest value becomes height.
void normalize(Histogram::Channel& channel, float height);

namespace impl {

struct HistogramImpl;

// Sums the partial histograms and reads the result back.
class HistogramAcc : public lumivant::Function {
public:
    HistogramAcc(const void* command_queue, const std::shared_ptr<MemoryHolder>& partial, std::uint64_t bins,
                 std::uint64_t channels, const HistogramOptions& options, bool wait_until_completed = true,
                 const std::string& library_path = {});

    // Global size, local size, number of partial histograms. A failed read returns its Error
    // and leaves the previous result.
    Error process(std::uint64_t global_size, std::uint64_t local_size, std::uint64_t groups);
    const std::vector<std::vector<float>>& get_result() const { return result_; }

protected:
    // Reads the summed counters back from the device.
    virtual Error read_sums(const MemoryHolder& summed, std::vector<std::uint32_t>& counters) const;

private:
    std::uint64_t bins_;
    std::uint64_t channels_;
    HistogramOptions options_;
    std::shared_ptr<MemoryHolder> partial_;
    std::shared_ptr<MemoryHolder> summed_;
    std::vector<std::vector<float>> result_;
};

// Trims the lowest and highest bins (fractional edges weight the boundary bin).
void clip_histogram_edges(std::vector<float>& channel, float left_edge, float right_edge);

} // namespace impl

class HistogramImage : public Function {
public:
    HistogramImage(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                   const HistogramOptions& options, bool wait_until_completed = false,
                   const std::string& library_path = {});
    ~HistogramImage() override;

    void set_source(const std::shared_ptr<TextureHolder>& source);
    const std::shared_ptr<TextureHolder>& get_source() const;

    // Counts the source into the histogram; nothing without a source. A failed read of the sums
    // returns its Error and leaves the histogram as it was.
    Error process();
    const Histogram& get_histogram() const;

private:
    std::shared_ptr<impl::HistogramImpl> impl_;
};

} // namespace lumivant
