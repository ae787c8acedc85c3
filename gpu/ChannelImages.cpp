/*
 * Splits an image into up to four single-channel float buffers, each with its own scale, and
 * writes such buffers back into an image. ChannelsInput creates a ChannelsHolder to fit its source
 * and runs one kernel per channel to fill it. That holder is then handed to ChannelsOutput, which
 * runs one kernel per channel into its destination. Both sides skip channels without a buffer.
 * Process the input before fetching its holder, because the buffers are created only then.
 */
#include "gpu/ChannelImages.h"

#include "gpu/CommandEncoder.h"
#include "gpu/MemoryHolder.h"
#include "gpu/MemoryPool.h"
#include "gpu/TextureHolder.h"

#include <cmath>
#include <stdexcept>

namespace lumivant {

namespace impl {

// The buffers of one channel set. A null entry marks a channel that is switched off or has no
// pixels, and the process methods rely on that to skip it.
struct ChannelItem {
    std::uint64_t key = 0;
    ChannelFlags active{};
    std::shared_ptr<std::array<std::shared_ptr<MemoryHolder>, 4>> buffers =
        std::make_shared<std::array<std::shared_ptr<MemoryHolder>, 4>>();
};

// Shares its name with the interface it implements, so the base must be written with its
// namespace: inside impl the plain name means this class.
class ChannelsHolder final : public lumivant::ChannelsHolder, public lumivant::Command {
public:
    ChannelsHolder(const void* command_queue, const ChannelsDesc& desc, const ChannelFlags& active)
        : lumivant::Command(command_queue, default_wait_completed), desc_(desc) {
        item_.active = active;
        for (std::size_t i = 0; i < 4; ++i) {
            channel_desc_[i] = desc;
            // Each side is rounded down: 1921 at a scale of 0.5 gives 960, and 1 at 0.5 gives 0,
            // which leaves the channel without a buffer.
            channel_desc_[i].width = static_cast<std::uint64_t>(
                std::floor(static_cast<float>(desc.width) * desc.scale[i].x));
            channel_desc_[i].height = static_cast<std::uint64_t>(
                std::floor(static_cast<float>(desc.height) * desc.scale[i].y));
            item_.key += static_cast<std::uint64_t>(desc.scale[i].x * 10000.0f + desc.scale[i].y * 100.0f) << i;
        }
        item_.key += desc.width * 1000000000ULL + desc.height * 10000000ULL;
        for (std::size_t i = 0; i < 4; ++i) {
            // One float per pixel: a 1920 x 1080 image at half scale needs 960 * 540 * 4 = 2073600
            // bytes.
            const std::uint64_t bytes = channel_desc_[i].width * channel_desc_[i].height * sizeof(float);
            if (bytes > 0 && active[i]) (*item_.buffers)[i] = MemoryPool::instance().buffer(command_queue, bytes);
        }
    }

    // The index is checked: 4 or more throws std::out_of_range, here and in the other getters that
    // take one.
    std::uint64_t get_width(std::size_t index) const override { return channel_desc_.at(index).width; }
    std::uint64_t get_height(std::size_t index) const override { return channel_desc_.at(index).height; }
    ChannelScale get_scale(std::size_t index) const override { return desc_.scale.at(index); }
    const ChannelsDesc& get_desc() const override { return desc_; }
    // May return a null pointer, so test it before use.
    const std::shared_ptr<MemoryHolder>& get_channel(std::size_t index) const override {
        return item_.buffers->at(index);
    }
    std::shared_ptr<MemoryHolder>& get_channel(std::size_t index) override { return item_.buffers->at(index); }

private:
    // Keeps the full image size, which ChannelsInput compares with a new source. The reduced sizes
    // are in channel_desc_.
    ChannelsDesc desc_;
    std::array<ChannelsDesc, 4> channel_desc_{};
    ChannelItem item_;
};

// desc and active are what a new holder is made from. channels stays null until the first run with
// a source, and becomes null again when the source goes or changes size.
struct ChannelsInputImpl {
    ChannelsDesc desc;
    ChannelFlags active{};
    std::shared_ptr<lumivant::ChannelsHolder> channels;
    ChannelTransform transform;
};

struct ChannelsOutputImpl {
    std::shared_ptr<lumivant::ChannelsHolder> channels;
    ChannelTransform transform;
};

} // namespace impl

std::shared_ptr<ChannelsHolder> ChannelsHolder::Make(const void* command_queue, const ChannelsDesc& desc,
                                                     const ChannelFlags& active) {
    return std::make_shared<impl::ChannelsHolder>(command_queue, desc, active);
}

// The base gets no source at first. It is set in the body, once impl_ exists, because set_source
// also records the size there.
ChannelsInput::ChannelsInput(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                             const ChannelTransform& transform, const ChannelScales& scales,
                             const ChannelFlags& active, bool wait_until_completed, const std::string& library_path)
    : Kernel(command_queue, "image_to_one_channel", nullptr, nullptr, wait_until_completed, library_path),
      impl_(std::make_shared<impl::ChannelsInputImpl>()) {
    impl_->desc.scale = scales;
    impl_->active = active;
    impl_->transform = transform;
    ChannelsInput::set_source(source);
}

void ChannelsInput::set_transform(const ChannelTransform& transform) { impl_->transform = transform; }

const ChannelTransform& ChannelsInput::get_transform() const { return impl_->transform; }

// A source of the same size keeps the existing buffers, so the next run overwrites them, also for
// anyone still holding the set. A new size only drops this object's reference, and process() then
// makes a new set.
void ChannelsInput::set_source(const std::shared_ptr<TextureHolder>& source) {
    Kernel::set_source(source);
    if (!source) {
        impl_->channels.reset();
        return;
    }
    impl_->desc.width = source->get_width();
    impl_->desc.height = source->get_height();
    if (impl_->channels && (impl_->channels->get_desc().width != impl_->desc.width ||
                            impl_->channels->get_desc().height != impl_->desc.height))
        impl_->channels.reset();
}

// The results go to buffers, so a given texture is ignored and the destination stays null.
void ChannelsInput::set_destination(const std::shared_ptr<TextureHolder>&) { Kernel::set_destination(nullptr); }

// Null until process() has run with a source. The reference follows later changes, so copy the
// pointer to keep a particular set.
const std::shared_ptr<ChannelsHolder>& ChannelsInput::get_channels_holder() const { return impl_->channels; }

void ChannelsInput::process() {
    const auto source = get_source();
    // Running without a source does nothing and is not an error.
    if (!source)
        return;
    // Allocation is put off until here, so changing the source several times before a run costs no
    // buffers.
    if (!impl_->channels)
        impl_->channels = ChannelsHolder::Make(get_command_queue(), impl_->desc, impl_->active);
    const auto& channels = *impl_->channels;
    const ChannelTransform& transform = impl_->transform;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const auto& buffer = channels.get_channel(i);
        if (!buffer)
            continue;
        const std::uint64_t width = channels.get_width(i);
        const std::uint64_t height = channels.get_height(i);
        // The run covers the channel's own reduced size, not the source's. The kernel gets that
        // size and the channel index as arguments.
        execute([&](CommandEncoder& encoder) {
            encoder.bind(source, buffer, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                         static_cast<std::int32_t>(i), transform.slope[i], transform.offset[i],
                         static_cast<std::uint32_t>(transform.use_on_input ? transform.mask[i] : 0),
                         static_cast<std::int32_t>(transform.direction), static_cast<std::int32_t>(transform.type));
            return CommandEncoder::Size{width, height, 1};
        });
    }
}

ChannelsOutput::ChannelsOutput(const void* command_queue, const std::shared_ptr<TextureHolder>& destination,
                               const std::shared_ptr<ChannelsHolder>& channels, const ChannelTransform& transform,
                               bool wait_until_completed, const std::string& library_path)
    : Kernel(command_queue, "one_channel_to_image", nullptr, destination, wait_until_completed, library_path),
      impl_(std::make_shared<impl::ChannelsOutputImpl>()) {
    impl_->channels = channels;
    impl_->transform = transform;
}

void ChannelsOutput::set_transform(const ChannelTransform& transform) { impl_->transform = transform; }

void ChannelsOutput::set_channels(const std::shared_ptr<ChannelsHolder>& channels) { impl_->channels = channels; }

const ChannelTransform& ChannelsOutput::get_transform() const { return impl_->transform; }

// The input is the channel set, so a given texture is ignored and the source stays null.
void ChannelsOutput::set_source(const std::shared_ptr<TextureHolder>&) { Kernel::set_source(nullptr); }

// A missing destination ends the call quietly, but a missing channel set throws.
void ChannelsOutput::process() {
    const auto destination = get_destination();
    if (!destination)
        return;
    if (!impl_->channels)
        throw std::runtime_error("Unable to run kernel: " + get_name() + " without a channel set");
    const auto& channels = *impl_->channels;
    const ChannelTransform& transform = impl_->transform;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const auto& buffer = channels.get_channel(i);
        // No run takes place for this channel, so this method leaves it as it is in the
        // destination.
        if (!buffer)
            continue;
        execute([&](CommandEncoder& encoder) {
            // The destination fills the first two arguments, so each run works on the texture that
            // the runs before it wrote.
            encoder.bind(destination, destination, buffer, static_cast<std::int32_t>(channels.get_width(i)),
                         static_cast<std::int32_t>(channels.get_height(i)), static_cast<std::int32_t>(i),
                         transform.slope[i], transform.offset[i],
                         static_cast<std::uint32_t>(transform.use_on_output ? transform.mask[i] : 0),
                         static_cast<std::int32_t>(transform.direction), static_cast<std::int32_t>(transform.type));
            // Covers the full destination, while the buffer's size is passed separately: a 960 x
            // 540 channel can serve a 1920 x 1080 image.
            return CommandEncoder::Size{destination->get_width(), destination->get_height(), 1};
        });
    }
}

} // namespace lumivant
