#pragma once
// Colour lookup tables as textures: identities of each shape, the cube (3D) input,
// the Hald-to-cube copy and the conversions between shapes.
#include "gpu/Kernel.h"
#include "gpu/TextureDesc.h"
#include "gpu/TextureInput.h"

#include <cstdint>
#include <memory>
#include <string>

namespace lumivant {

class CLut {
public:
    enum Type : std::int32_t {
        lut_1d = 0,
        lut_2d = 1, // a square image of c x c tiles of N x N texels, N = c²
        lut_3d = 2,
        lut_hald = 3,
    };
    struct Options {
        std::uint64_t lut_size = 0;
        TextureDesc::PixelFormat pixel_format = TextureDesc::rgba32float;
    };

    virtual ~CLut() = default;
    virtual const std::shared_ptr<TextureHolder>& get_texture() const = 0;
    virtual std::shared_ptr<TextureHolder>& get_texture() = 0;
    virtual std::uint64_t get_lut_size() const = 0;
    virtual Type get_lut_type() const = 0;
    // The texture's channel count, 0 without a texture.
    virtual std::uint64_t get_channels() const;
};

inline constexpr TextureDesc::PixelFormat clut_2d_default_pixel_format = TextureDesc::rgba32float;
inline constexpr TextureDesc::PixelFormat clut_3d_default_pixel_format = TextureDesc::rgba32float;

class CLut1DIdentity : public Function, public CLut {
public:
    CLut1DIdentity(const void* command_queue, std::uint64_t lut_size, bool wait_until_completed = false,
                   const std::string& library_path = {});
    const std::shared_ptr<TextureHolder>& get_texture() const override { return texture_; }
    std::shared_ptr<TextureHolder>& get_texture() override { return texture_; }
    std::uint64_t get_lut_size() const override { return lut_size_; }
    Type get_lut_type() const override { return lut_1d; }

private:
    std::uint64_t lut_size_;
    std::shared_ptr<TextureHolder> texture_;
};

namespace impl {
struct CLut2DIdentityImpl;
struct CLut3DIdentityImpl;
} // namespace impl

class CLut2DIdentity : public Function, public CLut {
public:
    CLut2DIdentity(const void* command_queue, const Options& options, bool wait_until_completed = false,
                   const std::string& library_path = {});
    const std::shared_ptr<TextureHolder>& get_texture() const override;
    std::shared_ptr<TextureHolder>& get_texture() override;
    std::uint64_t get_lut_size() const override;
    Type get_lut_type() const override { return lut_2d; }

private:
    std::shared_ptr<impl::CLut2DIdentityImpl> impl_;
};

class CLut3DIdentity : public Function, public CLut {
public:
    CLut3DIdentity(const void* command_queue, const Options& options, bool wait_until_completed = false,
                   const std::string& library_path = {});
    const std::shared_ptr<TextureHolder>& get_texture() const override;
    std::shared_ptr<TextureHolder>& get_texture() override;
    std::uint64_t get_lut_size() const override;
    Type get_lut_type() const override { return lut_3d; }

private:
    std::shared_ptr<impl::CLut3DIdentityImpl> impl_;
};

// A cube of size³ RGBA float texels, always a 3D texture (also for size 1, so it binds where a
// cube is expected).
class CLutCubeInput : public CLut, public TextureInput {
public:
    explicit CLutCubeInput(const void* command_queue);
    const std::shared_ptr<TextureHolder>& get_texture() const override { return TextureInput::get_texture(); }
    std::shared_ptr<TextureHolder>& get_texture() override { return TextureInput::get_texture(); }
    std::uint64_t get_lut_size() const override { return lut_size_; }
    Type get_lut_type() const override { return lut_3d; }

    using TextureInput::load_from_cube;
    Error load_from_cube(const float* data, std::uint64_t lut_size) override;
    Error load_from_cube(const std::vector<float>& data, std::uint64_t lut_size) override;

private:
    std::uint64_t lut_size_ = 0;
};

// A Hald image's texels copied in memory order into an N x N x N cube.
class CLutHaldTo3DTransform : public CLut {
public:
    CLutHaldTo3DTransform(const void* command_queue, const std::shared_ptr<CLut>& source);
    const std::shared_ptr<TextureHolder>& get_texture() const override { return texture_; }
    std::shared_ptr<TextureHolder>& get_texture() override { return texture_; }
    std::uint64_t get_lut_size() const override { return lut_size_; }
    Type get_lut_type() const override { return lut_3d; }

private:
    std::shared_ptr<TextureHolder> texture_;
    std::uint64_t lut_size_ = 0;
};

// Runs one conversion kernel once at construction: 0 and 1 the target (read as the identity,
// then overwritten), 2 the source LUT.
class CLutTransformFunction : public Function {
public:
    CLutTransformFunction(const void* command_queue, const std::string& kernel_name,
                          const std::shared_ptr<TextureHolder>& source, const std::shared_ptr<TextureHolder>& target,
                          bool wait_until_completed = true, const std::string& library_path = {});
};

// A LUT of any shape converted to the requested type and size (0: the source's size).
class CLutTransform : public CLut {
public:
    CLutTransform(const void* command_queue, const std::shared_ptr<CLut>& source, Type target_type,
                  std::uint64_t target_size = 0, const void* caller_pointer = nullptr, std::int32_t caller_value = 0,
                  bool wait_until_completed = false, const std::string& library_path = {});
    const std::shared_ptr<TextureHolder>& get_texture() const override { return target_->get_texture(); }
    std::shared_ptr<TextureHolder>& get_texture() override { return target_->get_texture(); }
    std::uint64_t get_lut_size() const override { return size_; }
    Type get_lut_type() const override { return type_; }
    const std::string& get_kernel_name() const { return kernel_name_; }

private:
    std::shared_ptr<CLut> target_;
    std::uint64_t size_;
    Type type_;
    std::string kernel_name_ = "kernel_passthrough";
    const void* caller_pointer_;
    std::int32_t caller_value_;
};

} // namespace lumivant
