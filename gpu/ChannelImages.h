#pragma once
// Single-channel float images on the device: a texture split into up to four row-major channel
// buffers (each at its own fraction of the size), kept in a channel set and merged back, with an
// optional log or power transform per channel on the way in and out.
#include "gpu/Command.h"
#include "gpu/Kernel.h"
#include "gpu/Math.h"
#include "gpu/TransformTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace lumivant {

class MemoryHolder;

struct ChannelScale {
    float x = 1.0f;
    float y = 1.0f;
};

using ChannelScales = std::array<ChannelScale, 4>;
using ChannelFlags = std::array<bool, 4>;

struct ChannelsDesc {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    ChannelScales scale{};
};

struct ChannelTransform {
    std::int32_t type = LMVT_log_linear;
    math::float4 slope{0.0f, 0.0f, 0.0f, 0.0f};
    math::float4 offset{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<std::uint32_t, 4> mask{0, 0, 0, 0};
    std::int32_t direction = LMVT_None;
    bool use_on_input = true;
    bool use_on_output = true;
};

class ChannelsHolder : public std::enable_shared_from_this<ChannelsHolder> {
public:
    virtual ~ChannelsHolder() = default;
    // Index 4 or more throws std::out_of_range.
    virtual std::uint64_t get_width(std::size_t index) const = 0;
    virtual std::uint64_t get_height(std::size_t index) const = 0;
    virtual ChannelScale get_scale(std::size_t index) const = 0;
    virtual const ChannelsDesc& get_desc() const = 0;
    virtual const std::shared_ptr<MemoryHolder>& get_channel(std::size_t index) const = 0;
    virtual std::shared_ptr<MemoryHolder>& get_channel(std::size_t index) = 0;
    virtual std::size_t size() const { return 4; }

    // Channel i is floor(width * scale.x) x floor(height * scale.y); it gets a device buffer
    // only when active and not empty.
    static std::shared_ptr<ChannelsHolder> Make(const void* command_queue, const ChannelsDesc& desc,
                                                const ChannelFlags& active);
};

namespace impl {
struct ChannelsInputImpl;
struct ChannelsOutputImpl;
} // namespace impl

// Splits its source into the channel set ("image_to_one_channel"), one launch per channel.
class ChannelsInput : public Kernel {
public:
    ChannelsInput(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                  const ChannelTransform& transform, const ChannelScales& scales, const ChannelFlags& active,
                  bool wait_until_completed = false, const std::string& library_path = {});

    virtual void set_transform(const ChannelTransform& transform);
    virtual const ChannelTransform& get_transform() const;

    // Keeps the channel set while the size stays the same; drops it otherwise.
    void set_source(const std::shared_ptr<TextureHolder>& source) override;
    // The input has no destination texture.
    void set_destination(const std::shared_ptr<TextureHolder>& destination) override;

    using Kernel::process;
    void process() override;

    // Empty before the first process.
    const std::shared_ptr<ChannelsHolder>& get_channels_holder() const;

private:
    std::shared_ptr<impl::ChannelsInputImpl> impl_;
};

// Writes every channel with a buffer into its component of the destination
// ("one_channel_to_image"), bicubically enlarged where the channel is smaller.
class ChannelsOutput : public Kernel {
public:
    ChannelsOutput(const void* command_queue, const std::shared_ptr<TextureHolder>& destination,
                   const std::shared_ptr<ChannelsHolder>& channels, const ChannelTransform& transform,
                   bool wait_until_completed = false, const std::string& library_path = {});

    virtual void set_transform(const ChannelTransform& transform);
    virtual void set_channels(const std::shared_ptr<ChannelsHolder>& channels);
    virtual const ChannelTransform& get_transform() const;

    // The output has no source texture: it reads the destination as its base image.
    void set_source(const std::shared_ptr<TextureHolder>& source) override;

    using Kernel::process;
    // Throws when no channel set was given.
    void process() override;

private:
    std::shared_ptr<impl::ChannelsOutputImpl> impl_;
};

} // namespace lumivant
