/*
 * Counts an image into per-channel histograms in two launches and keeps the result on the host.
 * Setting a source allocates one slot of partial counters per work group; processing optionally
 * colour-transforms the source into a pooled texture, counts it into those slots, then has the
 * accumulator sum them, read them back and trim the edges. The source and its partial buffer are
 * shared state that must change together, because the slot count comes from the source's compute
 * size.
 */
#include "gpu/Histogram.h"

#include "gpu/CommandEncoder.h"
#include "gpu/MemoryHolder.h"
#include "gpu/MemoryPool.h"
#include "gpu/StreamTransform.h"
#include "gpu/TextureHolder.h"

#include <algorithm>
#include <cmath>

namespace lumivant {

namespace {
// Every counter of a channel but the last (values above 255/256) is shown.
constexpr std::uint64_t kBins = LMVT_HISTOGRAM_BINS - 1;
constexpr std::uint64_t kChannels = LMVT_HISTOGRAM_CHANNELS;
constexpr std::uint64_t kEntries = LMVT_HISTOGRAM_ENTRIES; // counters per work group
} // namespace

Histogram::Histogram(std::uint64_t channel_count, std::uint64_t bins)
    : size(bins), channels_count(channel_count), channels(channel_count, Channel(bins, arma::fill::zeros)) {}

Histogram& Histogram::operator=(const std::vector<std::vector<float>>& values) {
    channels_count = values.size();
    size = values.empty() ? 0 : values.front().size();
    channels.clear();
    for (const auto& v : values)
        channels.emplace_back(std::vector<float>(v));
    return *this;
}

void normalize(Histogram::Channel& channel, float height) {
    const float max = channel.max();
    channel = height * channel / max;
}

namespace impl {

// Edges are distances in bins from each end, and a fraction is taken from the bin it falls in.
// With 256 bins and a left edge of 2.25, n is 2 and w is 0.75: bins 0 and 1 become zero and bin 2
// keeps three quarters of its count.
void clip_histogram_edges(std::vector<float>& channel, float left_edge, float right_edge) {
    const auto bins = static_cast<std::int64_t>(channel.size());
    const auto n = static_cast<std::int64_t>(std::floor(left_edge));
    const float w = static_cast<float>(n) - left_edge + 1.0f;
    // The min keeps an edge beyond the channel from writing past its end; a negative n makes the
    // loop do nothing.
    for (std::int64_t i = 0; i < std::min(n, bins); ++i)
        channel[static_cast<std::size_t>(i)] = 0.0f;
    if (n >= 0 && n < bins)
        channel[static_cast<std::size_t>(n)] *= w;
    const auto m = static_cast<std::int64_t>(std::floor(right_edge));
    const float w2 = static_cast<float>(m) - right_edge + 1.0f;
    // The right edge is mirrored: an edge of 2.25 with 256 bins gives m = 2 and u = 253, so bins
    // 254 and 255 are cleared and bin 253 is scaled by 0.75.
    const std::int64_t u = bins - 1 - m;
    // When the edge is wider than the channel u + 1 is negative, and starting at 0 keeps the index
    // valid.
    for (std::int64_t i = std::max<std::int64_t>(u + 1, 0); i < bins; ++i)
        channel[static_cast<std::size_t>(i)] = 0.0f;
    if (u > 0 && u < bins)
        channel[static_cast<std::size_t>(u)] *= w2;
}

HistogramAcc::HistogramAcc(const void* command_queue, const std::shared_ptr<MemoryHolder>& partial,
                           std::uint64_t bins, std::uint64_t channels, const HistogramOptions& options,
                           bool wait_until_completed, const std::string& library_path)
    : lumivant::Function(command_queue, "kernel_sum_partial_histogram_image", wait_until_completed, library_path), bins_(bins),
      channels_(channels), options_(options), partial_(partial) {}

Error HistogramAcc::process(std::uint64_t global_size, std::uint64_t local_size, std::uint64_t groups) {
    // One counter more than the shown bins is kept per channel, matching the kernels' layout: for
    // 256 bins and 4 channels that is 257 * 4 = 1028 counters, or 4112 bytes.
    summed_ = MemoryHolder::Make(get_command_queue(), nullptr, (bins_ + 1) * channels_ * sizeof(std::uint32_t), 1);
    CommandEncoder::ComputeSize size;
    size.grid = {global_size, 1, 1};
    // The work group never exceeds the grid and is never zero, even when the caller passes a local
    // size of 0.
    size.block = {std::max<std::uint64_t>(1, std::min(local_size, global_size)), 1, 1};
    size.threads_in_grid = groups;
    execute(size, [&](CommandEncoder& encoder) { encoder.bind(partial_, static_cast<std::int32_t>(groups), summed_); });
    std::vector<std::uint32_t> counters(summed_->get_length() / sizeof(std::uint32_t), 0);
    if (Error error = read_sums(*summed_, counters)) return error;
    std::vector<std::vector<float>> result(channels_, std::vector<float>(bins_, 0.0f));
    for (std::uint64_t c = 0; c < channels_; ++c) {
        // Channels lie bins_ + 1 counters apart, so with 256 bins channel 3 starts at 771. The
        // extra last counter of each channel is stepped over, not copied. Counts above 16777216
        // may be rounded, as a float cannot hold each larger integer.
        for (std::uint64_t i = 0; i < bins_; ++i)
            result[c][i] = static_cast<float>(counters[c * (bins_ + 1) + i]);
        if (options_.clip_edges)
            clip_histogram_edges(result[c], options_.left_edge, options_.right_edge);
    }
    result_ = std::move(result);
    return {};
}

Error HistogramAcc::read_sums(const MemoryHolder& summed, std::vector<std::uint32_t>& counters) const {
    return summed.get_contents(counters.data(), counters.size() * sizeof(std::uint32_t));
}

struct HistogramImpl {
    HistogramImage* owner = nullptr;
    HistogramOptions options;
    Histogram histogram{kChannels, kBins};
    std::shared_ptr<TextureHolder> source;
    std::shared_ptr<MemoryHolder> partial;
};

} // namespace impl

HistogramImage::HistogramImage(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                               const HistogramOptions& options, bool wait_until_completed,
                               const std::string& library_path)
    : Function(command_queue, "kernel_histogram_image", wait_until_completed, library_path),
      impl_(std::make_shared<impl::HistogramImpl>()) {
    impl_->owner = this;
    impl_->options = options;
    // Needs impl_ to exist already. As this runs in the constructor, an override of
    // get_compute_size in a derived class is not used for this first allocation.
    set_source(source);
}

HistogramImage::~HistogramImage() = default;

void HistogramImage::set_source(const std::shared_ptr<TextureHolder>& source) {
    impl_->source = source;
    // Dropped before the null test, so clearing the source also frees the counters and process()
    // then returns without launching.
    impl_->partial.reset();
    if (!source)
        return;
    const auto size = get_compute_size(source);
    // One slot takes 1028 counters of 4 bytes, 4112 bytes, so 10 work groups need 41120 bytes.
    impl_->partial = MemoryHolder::Make(get_command_queue(), nullptr,
                                        kEntries * sizeof(std::uint32_t) * size.threads_in_grid, 9);
}

const std::shared_ptr<TextureHolder>& HistogramImage::get_source() const { return impl_->source; }

const Histogram& HistogramImage::get_histogram() const { return impl_->histogram; }

Error HistogramImage::process() {
    const auto source = impl_->source;
    if (!source || !impl_->partial)
        return {};
    const std::uint64_t block_max = get_block_max_size();
    // Taken from the source even when a transformed copy is counted, so that the group count
    // equals the number of slots set_source allocated.
    const auto size = get_compute_size(source);
    std::shared_ptr<TextureHolder> image = source;
    const auto& options = impl_->options;
    if (options.transform.enabled) {
        // The transform writes to a separate texture with the source's description, so the
        // source's own pixels stay as they were.
        image = MemoryPool::instance().texture(get_command_queue(), source->get_desc());
        StreamTransform(get_command_queue(), source, image, options.transform.space, options.transform.direction,
                        1.0f, true, get_library_path())
            .process();
    }
    const auto groups = static_cast<std::int32_t>(size.threads_in_grid);
    execute(size, [&](CommandEncoder& encoder) {
        encoder.bind(image, static_cast<std::int32_t>(options.luma_type), impl_->partial, groups);
    });
    // Made only after execute has returned: constructing a Function takes the launch mutex, which
    // the binder above runs under. The counting launch need not have finished by now, but the sum
    // goes to the same queue and is waited for.
    impl::HistogramAcc accumulator(get_command_queue(), impl_->partial, kBins, kChannels, options, true,
                                   get_library_path());
    if (Error error = accumulator.process(kBins * kChannels, std::min<std::uint64_t>(block_max, 256),
                                          size.threads_in_grid))
        return error;
    impl_->histogram = accumulator.get_result();
    return {};
}

} // namespace lumivant
