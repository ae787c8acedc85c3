#pragma once
// The separable blur of all four components at once, one pass per direction
// (gpu/kernels/separable_blur_kernels.cl): the source taken into an RGBA plane at a fraction of
// its size (with the channel transform of chosen components), convolved along rows and then
// columns, and the active components written into the destination (enlarged bicubically from a
// reduced plane). When every active channel has the same weights and scale it gives what the
// channel planes give (ChannelImages.h, UnaryKernel.h), in three passes over the image instead of
// a split, two passes per channel and a merge per channel. Its planes come from the memory pool
// (MemoryPool.h) for the length of a run: one when the plane, the source and the destination are
// of one size and nothing is transformed on the way in (the row pass then reads the source), else two.
#include "gpu/ChannelImages.h"
#include "gpu/Function.h"

#include <cstdint>
#include <memory>
#include <string>

namespace lumivant {

class MemoryHolder;
class TextureHolder;

class SeparableBlur {
public:
    // The weights of one direction and their count; no weights: the direction is left as it is.
    struct Pass {
        std::shared_ptr<MemoryHolder> weights;
        std::int32_t size = 0;
    };
    struct Options {
        ChannelScale scale; // the plane's size against the source's (floored)
        Pass rows;
        Pass columns;
        std::int32_t edge_mode = LMVT_ADDRESS_CLAMP;
        ChannelFlags active{};   // the components written into the destination
        ChannelTransform input;  // applied to the masked components on the way in (use_on_input)
        ChannelTransform output; // and on the way out (use_on_output)
    };

    SeparableBlur(const void* command_queue, bool wait_until_completed, const std::string& library_path);

    // The destination may be the source. Nothing is written when the plane would be empty or no
    // component is active.
    void process(const std::shared_ptr<TextureHolder>& source, const std::shared_ptr<TextureHolder>& destination,
                 const Options& options);

    // A blur of the source's own size without an input transform, with clamped edges, runs in
    // bands of rows when its plane would pass twice kBandBytes: this many rows a band (0: as many as
    // kBandBytes holds; never fewer than four times the reach of the column taps). Tests make
    // them few.
    static constexpr std::uint64_t kBandBytes = std::uint64_t{32} << 20;
    void set_band_rows(std::uint64_t rows) { band_rows_ = rows; }

private:
    const void* command_queue_;
    Function prepare_;
    Function source_rows_;
    Function line_;
    Function columns_merge_;
    Function merge_;
    std::uint64_t band_rows_ = 0;
};

} // namespace lumivant
