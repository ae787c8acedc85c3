/*
 * Turns per-channel weight functions into device tables and convolves a texture with them, rows
 * first and columns second. The weights are rebuilt at each launch from the stored options, and
 * their comparison decides the route: one RGBA blur when the blurred channels agree, otherwise a
 * split into planes, two passes per plane and a merge. Both routes apply the channel transform on
 * the way in and its inverse on the way out. The Gaussian and optical-resolution classes add a
 * weight function, argument checks and a limit on the extents, which they apply by launching once
 * with temporary user data.
 */
#include "gpu/UnaryKernel.h"

#include "gpu/BlurRadius.h"
#include "gpu/CommandEncoder.h"
#include "gpu/ConvolutionWeights.h"
#include "gpu/MemoryHolder.h"
#include "gpu/TextureHolder.h"
#include "gpu/WeightTables.h"

#include <algorithm>
#include <cmath>

namespace lumivant {

namespace impl {

// One channel's tables as last computed, with the tap counts and the image scales that belong to
// them. An empty pointer means that the weight function gave no weights for that direction, or has
// not run yet.
struct ChannelWeights {
    std::shared_ptr<MemoryHolder> row;
    std::size_t row_size = 0;
    std::size_t column_size = 0;
    std::shared_ptr<MemoryHolder> column;
    float row_scale = 1.0f;
    float column_scale = 1.0f;
    // Follows the row weights alone: a channel with column weights but no row weights stays
    // inactive.
    bool active = false;
    bool row_identity = false;    // one tap of weight 1: the row pass copies
    bool column_identity = false; // the same for the column pass

    // A channel whose passes both copy (an optical-resolution loss of 0): it is left as it is.
    bool identity() const {
        // The scales matter too, since a single tap of 1 on a reduced plane would still lose
        // detail through the resizing.
        return active && row_identity && column_identity && row_scale == 1.0f && column_scale == 1.0f;
    }

    // The same blur: equal tables (device copies are shared per content) and scales.
    bool same_blur(const ChannelWeights& other) const {
        // Comparing pointers suffices because equal contents share one table; the tap counts then
        // agree as well.
        return row == other.row && column == other.column && row_scale == other.row_scale &&
               column_scale == other.column_scale;
    }
};

// Holds what outlives a single launch: the options, the latest tables and the kernel functions,
// which are created once here and reused by each process().
struct UnaryKernelImpl {
    UnaryKernelImpl(const void* command_queue, const UnaryKernel::Options& options_, const ChannelTransform& transform_,
                    bool wait, const std::string& path)
        : options(options_), transform(transform_), library_path(path), wait_until_completed(wait),
          horizontal(command_queue, "kernel_convolve_horizontal", wait, path),
          vertical(command_queue, "kernel_convolve_vertical", wait, path),
          copy(command_queue, "swap_channels_kernel", wait, path), rgba(command_queue, wait, path) {}

    // The present channels go in as the starting point, which is how a channel without a weight
    // function keeps its table.
    void update_weights(const void* command_queue) { channels = weights_for(options, channels, command_queue); }

    // The channels' weights under `options`; a channel whose function is unset (or without user
    // data) keeps what it had. Nothing is stored, so a function that throws changes nothing.
    static std::array<ChannelWeights, 4> weights_for(const UnaryKernel::Options& options,
                                                     std::array<ChannelWeights, 4> channels,
                                                     const void* command_queue) {
        std::vector<float> weights;
        for (int i = 0; i < 4; ++i) {
            ChannelWeights& channel = channels[static_cast<std::size_t>(i)];
            if (options.row_weights && options.user_data.has_value()) {
                weights.clear();
                const float scale = options.row_weights(i, weights, options.user_data);
                channel.row_size = weights.size();
                // The test uses the amplified weight because that is what reaches the device, and
                // it has to come before upload(), which multiplies the vector in place.
                channel.row_identity = weights.size() == 1 && weights[0] * options.amplify == 1.0f;
                if (weights.empty()) {
                    channel.row.reset();
                    channel.row_scale = 1.0f;
                    // Without row weights the channel drops out of the blur, whatever the column
                    // function returns below.
                    channel.active = false;
                } else {
                    channel.row = upload(command_queue, weights, options.amplify);
                    channel.row_scale = scale;
                    channel.active = true;
                }
            }
            if (options.column_weights && options.user_data.has_value()) {
                // The vector still holds the amplified row weights at this point; clearing it
                // keeps them out of the column table.
                weights.clear();
                const float scale = options.column_weights(i, weights, options.user_data);
                channel.column_size = weights.size();
                channel.column_identity = weights.size() == 1 && weights[0] * options.amplify == 1.0f;
                if (weights.empty()) {
                    channel.column.reset();
                    // Unlike an empty row table, this leaves the channel active; on the plane
                    // route process() then copies the blurred rows back in place of a vertical
                    // pass.
                    channel.column_scale = 1.0f;
                } else {
                    channel.column = upload(command_queue, weights, options.amplify);
                    channel.column_scale = scale;
                }
            }
        }
        return channels;
    }

    // Amplification goes into the row table and the column table alike, so an amplify of 2
    // multiplies the product of the two weights by 4. The caller's vector is changed.
    static std::shared_ptr<MemoryHolder> upload(const void* command_queue, std::vector<float>& weights, float amplify) {
        for (float& w : weights)
            w *= amplify;
        return weight_table(command_queue, weights);
    }

    // Whether some active channel blurs and some other only copies (identity()).
    bool copies_beside_blurs() const {
        // Inactive channels count on neither side. With an optical-resolution loss on red, green
        // and blue and 0 for alpha, three channels blur and one copies, so the answer is true.
        bool copies = false, blurs = false;
        for (const ChannelWeights& channel : channels) {
            copies = copies || channel.identity();
            blurs = blurs || (channel.active && !channel.identity());
        }
        return copies && blurs;
    }

    // Whether a channel takes part in the blur: active, and when others blur, not a mere copy.
    bool blurred(const ChannelWeights& channel) const {
        // If all active channels are mere copies they do count as blurred, so that a launch still
        // carries the source into the destination.
        return channel.active && !(channel.identity() && copies_beside_blurs());
    }

    // The one blur every blurred channel shares, if they do (and any is active).
    const ChannelWeights* shared_blur() const {
        // Null has two meanings here: the blurred channels disagree, or no channel is active. In
        // both cases process() goes on to the plane route.
        const ChannelWeights* shared = nullptr;
        for (const ChannelWeights& channel : channels) {
            if (!blurred(channel)) continue;
            if (shared && !shared->same_blur(channel))
                return nullptr;
            // Moving on to the latest channel is fine because equality carries over: if the first
            // equals the second and the second the third, all three agree.
            shared = &channel;
        }
        return shared;
    }

    UnaryKernel::Options options;
    ChannelTransform transform;
    std::array<ChannelWeights, 4> channels{};
    // Kept with the wait flag for the helper kernels that process() builds anew at each launch.
    std::string library_path;
    bool wait_until_completed;
    lumivant::Function horizontal;
    lumivant::Function vertical;
    lumivant::Function copy;
    SeparableBlur rgba;
};

} // namespace impl

namespace {

// Gives the transform that undoes the one applied on input, so that the blur works on transformed
// values and the destination gets them in the original form. LMVT_None stays LMVT_None.
ChannelTransform inverted(ChannelTransform transform) {
    if (transform.direction == LMVT_Forward)
        transform.direction = LMVT_Inverse;
    else if (transform.direction == LMVT_Inverse)
        transform.direction = LMVT_Forward;
    else
        transform.direction = LMVT_None;
    return transform;
}

// Queues one pass over a single plane. `size` is the number of taps in `weights`, and the launch
// covers width by height samples, so both planes need at least that extent.
void convolve(Function& function, const std::shared_ptr<MemoryHolder>& from, const std::shared_ptr<MemoryHolder>& to,
              std::uint64_t width, std::uint64_t height, const std::shared_ptr<MemoryHolder>& weights,
              std::size_t size, std::int32_t edge_mode, int channel) {
    function.execute([&](CommandEncoder& encoder) {
        encoder.bind(from, to, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), weights,
                     static_cast<std::int32_t>(size), edge_mode, static_cast<std::int32_t>(channel));
        return CommandEncoder::Size{width, height, 1};
    });
}

} // namespace

UnaryKernel::UnaryKernel(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                         const std::shared_ptr<TextureHolder>& destination, const Options& options,
                         const ChannelTransform& transform, bool wait_until_completed, const std::string& library_path)
    : PassKernel(command_queue, source, destination, wait_until_completed, library_path),
      impl_(std::make_shared<impl::UnaryKernelImpl>(command_queue, options, transform, wait_until_completed,
                                                    library_path)) {
    // Computing the weights at once makes the scale and size getters meaningful before the first
    // launch, and lets a weight function that throws fail the construction.
    impl_->update_weights(get_command_queue());
}

UnaryKernel::~UnaryKernel() = default;

void UnaryKernel::set_options(const Options& options) {
    // Weights are made first: options a weight function refuses leave the kernel as it was.
    auto channels = impl::UnaryKernelImpl::weights_for(options, impl_->channels, get_command_queue());
    impl_->options = options;
    impl_->channels = std::move(channels);
}

const UnaryKernel::Options& UnaryKernel::get_options() const { return impl_->options; }

// Changes made through this reference skip the weight calculation. They take effect at the next
// process(), and until then the getters still describe the old weights.
UnaryKernel::Options& UnaryKernel::get_options() { return impl_->options; }

// Edits a copy and goes through set_options(), so user data that a weight function rejects leaves
// the stored options untouched.
void UnaryKernel::set_user_data(const std::any& user_data) {
    Options options = impl_->options;
    options.user_data = user_data;
    set_options(options);
}

void UnaryKernel::process_with_user_data(const std::any& user_data) {
    // The stored user data comes back afterwards, also when the launch throws.
    struct Restore {
        // The old value is saved before the new one is set. Restoring it goes through
        // set_user_data(), which also recomputes the tables, so the getters again describe the
        // stored data after the launch.
        UnaryKernel& kernel;
        std::any saved;
        ~Restore() { kernel.set_user_data(saved); }
    } restore{*this, impl_->options.user_data};
    set_user_data(user_data);
    // The qualified call is essential: a virtual one would re-enter the derived process() that
    // called this method.
    UnaryKernel::process();
}

// No table depends on the transform, so nothing is recomputed; the next launch picks it up.
void UnaryKernel::set_transform(const ChannelTransform& transform) { impl_->transform = transform; }

std::array<float, 2> UnaryKernel::get_channel_scale(int channel) const {
    // at() throws std::out_of_range for a channel outside 0 to 3; a negative number becomes a huge
    // index in the cast and is refused too.
    const auto& c = impl_->channels.at(static_cast<std::size_t>(channel));
    return {c.row_scale, c.column_scale};
}

std::size_t UnaryKernel::get_row_size(int channel) const {
    return impl_->channels.at(static_cast<std::size_t>(channel)).row_size;
}

std::size_t UnaryKernel::get_column_size(int channel) const {
    return impl_->channels.at(static_cast<std::size_t>(channel)).column_size;
}

// Does nothing when either texture is missing, which lets a kernel be constructed first and given
// its textures later.
void UnaryKernel::process() {
    const auto source = get_source();
    const auto destination = get_destination();
    if (!source || !destination)
        return;
    const void* queue = get_command_queue();
    auto& state = *impl_;
    // Has to run before the route is chosen, since the options may have been edited through the
    // non-const get_options().
    state.update_weights(queue);

    // Channels that share one blur are blurred together, one pass per direction over RGBA. A
    // channel that is only copied (the alpha of an optical-resolution loss) is left out of it: it
    // keeps the destination's value, which is the source's in place and is copied from the source
    // otherwise.
    if (const impl::ChannelWeights* shared = state.shared_blur()) {
        // This full copy must come before the blur: afterwards it would overwrite the blurred
        // channels.
        if (state.copies_beside_blurs() && source != destination)
            PassKernel(queue, source, destination, state.wait_until_completed, state.library_path).process();
        SeparableBlur::Options blur;
        blur.scale = {shared->row_scale, shared->column_scale};
        blur.rows = {shared->row, static_cast<std::int32_t>(shared->row_size)};
        blur.columns = {shared->column, static_cast<std::int32_t>(shared->column_size)};
        blur.edge_mode = state.options.edge_mode;
        // Inactive channels and mere copies are switched off here, so the shared tables are not
        // applied to them.
        for (std::size_t i = 0; i < 4; ++i)
            blur.active[i] = state.blurred(state.channels[i]);
        blur.input = state.transform;
        blur.output = inverted(state.transform);
        state.rgba.process(source, destination, blur);
        return;
    }

    // From here on each channel has its own plane, because the radii differ or nothing is active.
    ChannelScales scales{};
    ChannelFlags active{};
    for (std::size_t i = 0; i < 4; ++i) {
        scales[i] = {state.channels[i].row_scale, state.channels[i].column_scale};
        active[i] = state.channels[i].active;
    }
    ChannelsInput input(queue, source, state.transform, scales, active, state.wait_until_completed,
                        state.library_path);
    input.process();
    const auto channels = input.get_channels_holder();

    // A second set of planes of the same layout, since a pass cannot read its neighbours from the
    // plane it is writing.
    ChannelsDesc temporary_desc = channels->get_desc();
    auto temporary = ChannelsHolder::Make(queue, temporary_desc, active);

    for (std::size_t i = 0; i < channels->size(); ++i) {
        const auto& weights = state.channels[i];
        const auto& in = channels->get_channel(i);
        const auto& tmp = temporary->get_channel(i);
        // A channel without row weights, or without a plane, is passed over and reaches the merge
        // as the input step left it.
        if (!weights.row || !in || !tmp)
            continue;
        // Sizes are read per plane because channels of different scales have different extents.
        const std::uint64_t width = channels->get_width(i);
        const std::uint64_t height = channels->get_height(i);
        // The data goes from `in` to `tmp` and back, so the result ends up in `channels`, which is
        // what the output step merges.
        convolve(state.horizontal, in, tmp, width, height, weights.row, weights.row_size, state.options.edge_mode,
                 static_cast<int>(i));
        // The vertical pass reads what the horizontal pass wrote (never unwritten memory); without
        // column weights the blurred rows are copied back as they are.
        if (weights.column)
            convolve(state.vertical, tmp, in, width, height, weights.column, weights.column_size,
                     state.options.edge_mode, static_cast<int>(i));
        else
            state.copy.execute([&](CommandEncoder& encoder) {
                encoder.bind(tmp, in, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
                return CommandEncoder::Size{width, height, 1};
            });
    }
    // The merge does not read the scratch planes, so they are let go before it starts.
    temporary.reset();

    ChannelsOutput output(queue, destination, channels, inverted(state.transform), state.wait_until_completed,
                          state.library_path);
    output.process();
}

// Radius 40 is halved twice, to 10, which gives a sigma of 5 and, at accuracy 0.001, a first size
// of 20 and a second of 23. The table gets 23 taps and the function returns 0.25, the scale at
// which radius 10 stands for 40.
float gaussian_weights_function(int channel, std::vector<float>& weights, const std::any& user_data) {
    weights.clear();
    if (!user_data.has_value())
        return 1.0f;
    const auto& options = std::any_cast<const GaussianBlurOptions&>(user_data);
    float r = options.radius.at(static_cast<std::size_t>(channel));
    require_blur_radius(r);
    // Returning with the table empty makes the channel inactive, so radius 0 skips the work
    // instead of convolving with a single tap.
    if (r == 0.0f)
        return 1.0f;
    float scale = 1.0f;
    // The comparison is strict, so a radius of exactly 17 is still blurred at full size.
    while (r > kGaussianFullSizeRadius) {
        r /= 2.0f;
        scale *= 2.0f;
    }
    const float sigma = r / 2.0f;
    // A Gaussian falls to `accuracy` at sigma * sqrt(-2 ln(accuracy)), hence this reach. The
    // accuracy has to be above 0 and no greater than 1 for the root to exist.
    const int first = static_cast<int>(std::ceil(std::sqrt(-2.0f * std::log(options.accuracy)) * sigma)) + 1;
    const int second = static_cast<int>(std::ceil(sigma + 1.0f)) * 4 - 1;
    // Setting the lowest bit makes the count odd, so that the kernel has a centre tap; 20 would
    // become 21.
    int size = std::max(first, second) | 1;
    if (size < 4)
        size = 3;
    make_gaussian_weights(weights, size, sigma);
    return 1.0f / scale;
}

// The blur is done at full size whatever the value, so the returned scale is 1. No user data means
// an empty table and thus an inactive channel.
float deresolution_weights_function(int channel, std::vector<float>& weights, const std::any& user_data) {
    weights.clear();
    if (user_data.has_value()) {
        const auto& values = std::any_cast<const DeresolutionOptions&>(user_data);
        const float value = values.at(static_cast<std::size_t>(channel));
        require_blur_radius(value);
        make_deresolution_weights(weights, value);
    }
    return 1.0f;
}

namespace {
// Evaluated as an argument of the base constructor, so a bad radius throws before any kernel is
// set up.
UnaryKernel::Options gaussian_options(const std::array<float, 4>& radius, int edge_mode, float accuracy) {
    for (const float r : radius)
        require_blur_radius(r);
    UnaryKernel::Options options;
    options.row_weights = gaussian_weights_function;
    options.column_weights = gaussian_weights_function;
    // The stored type has to be exactly GaussianBlurOptions: the weight function casts to it and
    // throws std::bad_any_cast for another.
    options.user_data = GaussianBlurOptions{radius, accuracy};
    options.amplify = 1.0f;
    options.edge_mode = edge_mode;
    return options;
}

// Checks all values up front as gaussian_options() does. The user data is the bare array, which is
// the type that deresolution_weights_function() casts to.
UnaryKernel::Options deresolution_options(const DeresolutionOptions& values, int edge_mode) {
    for (const float value : values)
        require_blur_radius(value);
    UnaryKernel::Options options;
    options.row_weights = deresolution_weights_function;
    options.column_weights = deresolution_weights_function;
    options.user_data = values;
    options.amplify = 1.0f;
    options.edge_mode = edge_mode;
    return options;
}
} // namespace

GaussianBlur::GaussianBlur(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                           const std::shared_ptr<TextureHolder>& destination, const std::array<float, 4>& radius,
                           const ChannelTransform& transform, int edge_mode, float accuracy,
                           bool wait_until_completed, const std::string& library_path)
    : UnaryKernel(command_queue, source, destination, gaussian_options(radius, edge_mode, accuracy), transform,
                  wait_until_completed, library_path) {}

// The 0 for alpha yields an empty table, which makes that channel inactive.
GaussianBlur::GaussianBlur(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                           const std::shared_ptr<TextureHolder>& destination, float radius,
                           const ChannelTransform& transform, int edge_mode, float accuracy,
                           bool wait_until_completed, const std::string& library_path)
    : GaussianBlur(command_queue, source, destination, std::array<float, 4>{radius, radius, radius, 0.0f}, transform,
                   edge_mode, accuracy, wait_until_completed, library_path) {}

namespace {
// Brings each extent (a radius, a resolution loss) down to the limit; true when one changed.
bool limit_extents(std::array<float, 4>& extents, float limit) {
    // The flag lets callers take the costlier route through temporary user data just when a value
    // was really cut.
    bool changed = false;
    for (float& extent : extents) {
        if (extent > limit) {
            extent = limit;
            changed = true;
        }
    }
    return changed;
}
} // namespace

// Radii above what the source can show, at most 17 pixels on a reduced copy that keeps a texel
// per side, are blurred with the largest radius it can show.
void GaussianBlur::process() {
    const auto& source = get_source();
    // The pointer form of any_cast gives null for another type instead of throwing; such user data
    // goes to the base class without a limit.
    const auto* blur = std::any_cast<GaussianBlurOptions>(&get_options().user_data);
    // The limit is applied to a copy, so the radius that was asked for survives and applies in
    // full if a larger source is set later.
    GaussianBlurOptions limited = blur ? *blur : GaussianBlurOptions{};
    if (source && blur &&
        limit_extents(limited.radius,
                      max_blur_extent(source->get_width(), source->get_height(), kGaussianFullSizeRadius)))
        process_with_user_data(limited);
    else
        UnaryKernel::process();
}

// Replaces the radii and keeps the accuracy, edge mode and amplification. If the user data is of
// another type, the accuracy falls back to its default.
void GaussianBlur::set_radius(const std::array<float, 4>& radius) {
    for (const float r : radius)
        require_blur_radius(r);
    Options options = get_options();
    GaussianBlurOptions blur;
    if (const auto* current = std::any_cast<GaussianBlurOptions>(&options.user_data))
        blur = *current;
    blur.radius = radius;
    options.user_data = blur;
    set_options(options);
}

OpticalResolution::OpticalResolution(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                                     const std::shared_ptr<TextureHolder>& destination,
                                     const DeresolutionOptions& values, const ChannelTransform& transform,
                                     int edge_mode, bool wait_until_completed, const std::string& library_path)
    : UnaryKernel(command_queue, source, destination, deresolution_options(values, edge_mode), transform,
                  wait_until_completed, library_path) {}

// Starts without textures; process() returns without effect until both are set.
OpticalResolution::OpticalResolution(const void* command_queue, const DeresolutionOptions& values,
                                     const ChannelTransform& transform, int edge_mode, bool wait_until_completed,
                                     const std::string& library_path)
    : OpticalResolution(command_queue, nullptr, nullptr, values, transform, edge_mode, wait_until_completed,
                        library_path) {}

// Values beyond the source's longer side are applied as that side.
void OpticalResolution::process() {
    // For a 4000x3000 source a value of 5000 is applied as 4000, while the stored values stay as
    // they were given.
    const auto& source = get_source();
    const auto* values = std::any_cast<DeresolutionOptions>(&get_options().user_data);
    DeresolutionOptions limited = values ? *values : DeresolutionOptions{};
    if (source && values &&
        limit_extents(limited, static_cast<float>(std::max(source->get_width(), source->get_height()))))
        process_with_user_data(limited);
    else
        UnaryKernel::process();
}

// Alpha gets a loss of 0, so it is carried over unblurred while the colour channels share one
// blur.
OpticalResolution::OpticalResolution(const void* command_queue, float value, const ChannelTransform& transform,
                                     int edge_mode, bool wait_until_completed, const std::string& library_path)
    : OpticalResolution(command_queue, DeresolutionOptions{value, value, value, 0.0f}, transform, edge_mode,
                        wait_until_completed, library_path) {}

} // namespace lumivant
