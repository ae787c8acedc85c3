/*
 * Builds colour lookup tables as textures and converts them from one shape to another. The
 * identity classes allocate a texture and fill it with a kernel in their constructors, so a
 * finished object already has its work submitted. CLutTransform ties the parts together: it turns
 * a Hald source into a cube, creates an identity of the wanted shape and size, and runs a
 * conversion kernel that replaces that identity with the source's colours. Cube input and the Hald
 * copy take their texels from CPU memory instead.
 */
#include "gpu/CLut.h"

#include "gpu/CommandEncoder.h"
#include "gpu/Math.h"
#include "gpu/TextureHolder.h"

#include <cmath>
#include <stdexcept>
#include <vector>

namespace lumivant {

namespace {

// (1, 0): the compression pair that leaves colours unchanged.
const math::float2& identity_compression() {
    static const math::float2 compression{1.0f, 0.0f};
    return compression;
}

// Used as the extent of a kernel run, so that the run covers the whole texture.
CommandEncoder::Size size_of(const TextureHolder& texture) {
    return {texture.get_width(), texture.get_height(), texture.get_depth()};
}

} // namespace

std::uint64_t CLut::get_channels() const {
    const auto& texture = get_texture();
    return texture ? texture->get_channels() : 0;
}

CLut1DIdentity::CLut1DIdentity(const void* command_queue, std::uint64_t lut_size, bool wait_until_completed,
                               const std::string& library_path)
    : Function(command_queue, "kernel_make1DLut", wait_until_completed, library_path), lut_size_(lut_size) {
    // A 1D table is a texture of lut_size x 1 x 1.
    texture_ = make_texture(lut_size, 1, 1);
    execute([&](CommandEncoder& encoder) {
        encoder.bind(texture_, identity_compression());
        return size_of(*texture_);
    });
}

namespace impl {
// Held through a shared pointer and only declared in the header, so its fields can change without
// touching the class layout.
struct CLut2DIdentityImpl {
    std::shared_ptr<TextureHolder> texture;
    std::uint32_t clevel = 0;
    std::uint64_t lut_size = 0;
};
struct CLut3DIdentityImpl {
    std::uint64_t lut_size = 0;
    std::shared_ptr<TextureHolder> texture;
};
} // namespace impl

CLut2DIdentity::CLut2DIdentity(const void* command_queue, const Options& options, bool wait_until_completed,
                               const std::string& library_path)
    : Function(command_queue, "kernel_make2DLut", wait_until_completed, library_path),
      impl_(std::make_shared<impl::CLut2DIdentityImpl>()) {
    impl_->lut_size = options.lut_size;
    // The number of tiles along each side, rounded down. A lut_size of 64 gives 8 tiles of 64
    // texels, a side of 8 * 8 * 8 = 512. The tile layout matches lut_size only when that is a
    // square number, such as 16 or 64.
    impl_->clevel = static_cast<std::uint32_t>(std::sqrt(static_cast<float>(options.lut_size)));
    // Widening the first factor makes the whole product 64-bit.
    const std::uint64_t side = std::uint64_t{impl_->clevel} * impl_->clevel * impl_->clevel;
    TextureDesc desc;
    desc.width = side;
    desc.height = side;
    desc.pixel_format = options.pixel_format;
    desc.type = TextureDesc::i2D;
    impl_->texture = TextureHolder::Make(get_command_queue(), desc);
    execute([&](CommandEncoder& encoder) {
        // Unlike the 1D and 3D kernels, this one also receives the tile count, which it needs to
        // tell tiles apart in a flat image.
        encoder.bind(impl_->texture, identity_compression(), impl_->clevel);
        return size_of(*impl_->texture);
    });
}

const std::shared_ptr<TextureHolder>& CLut2DIdentity::get_texture() const { return impl_->texture; }
std::shared_ptr<TextureHolder>& CLut2DIdentity::get_texture() { return impl_->texture; }
std::uint64_t CLut2DIdentity::get_lut_size() const { return impl_->lut_size; }

CLut3DIdentity::CLut3DIdentity(const void* command_queue, const Options& options, bool wait_until_completed,
                               const std::string& library_path)
    : Function(command_queue, "kernel_make3DLut", wait_until_completed, library_path),
      impl_(std::make_shared<impl::CLut3DIdentityImpl>()) {
    impl_->lut_size = options.lut_size;
    TextureDesc desc;
    // All three sides equal lut_size, so memory grows with its cube: size 64 at four floats per
    // texel takes 4 MiB.
    desc.width = desc.height = desc.depth = options.lut_size;
    desc.pixel_format = options.pixel_format;
    desc.type = TextureDesc::i3D;
    impl_->texture = TextureHolder::Make(get_command_queue(), desc);
    execute([&](CommandEncoder& encoder) {
        encoder.bind(impl_->texture, identity_compression());
        return size_of(*impl_->texture);
    });
}

const std::shared_ptr<TextureHolder>& CLut3DIdentity::get_texture() const { return impl_->texture; }
std::shared_ptr<TextureHolder>& CLut3DIdentity::get_texture() { return impl_->texture; }
std::uint64_t CLut3DIdentity::get_lut_size() const { return impl_->lut_size; }

CLutCubeInput::CLutCubeInput(const void* command_queue) : TextureInput(command_queue, TextureDesc::rgba32float) {}

// The length of data cannot be checked here: the caller must provide lut_size³ * 4 floats.
Error CLutCubeInput::load_from_cube(const float* data, std::uint64_t lut_size) {
    lut_size_ = lut_size;
    return upload(data, lut_size, lut_size, lut_size, true);
}

Error CLutCubeInput::load_from_cube(const std::vector<float>& data, std::uint64_t lut_size) {
    // Size 33 needs 33³ * 4 = 143748 floats. The test comes before the other overload is called,
    // so a refused vector leaves the current size and texture as they were. Surplus floats are
    // ignored.
    if (data.size() < lut_size * lut_size * lut_size * 4)
        return Error(error_code::buffer_missing, "Cube data shorter than its size");
    return load_from_cube(data.data(), lut_size);
}

// Copies through CPU memory without running a kernel. The source must not be null, and its LUT
// size is taken as the side of the cube. A 512 x 512 Hald image holds 262144 texels, exactly a
// cube of side 64.
CLutHaldTo3DTransform::CLutHaldTo3DTransform(const void* command_queue, const std::shared_ptr<CLut>& source)
    : lut_size_(source->get_lut_size()) {
    std::vector<float> values;
    const auto& source_texture = source->get_texture();
    // The result can be ignored because the resize below fixes the length whatever was read:
    // missing values become 0 and surplus ones are dropped.
    if (source_texture)
        (void)source_texture->get_contents(values);
    // Never read past what the source held.
    values.resize(lut_size_ * lut_size_ * lut_size_ * 4, 0.0f);
    TextureDesc desc;
    desc.width = desc.height = desc.depth = lut_size_;
    desc.pixel_format = TextureDesc::rgba32float;
    desc.type = TextureDesc::i3D;
    texture_ = TextureHolder::Make(command_queue, desc, values.data());
}

CLutTransformFunction::CLutTransformFunction(const void* command_queue, const std::string& kernel_name,
                                             const std::shared_ptr<TextureHolder>& source,
                                             const std::shared_ptr<TextureHolder>& target, bool wait_until_completed,
                                             const std::string& library_path)
    : Function(command_queue, kernel_name, wait_until_completed, library_path) {
    // The run covers the target's texels, not the source's, so the two may differ in size and
    // shape.
    execute([&](CommandEncoder& encoder) {
        encoder.bind(target, target, source);
        return size_of(*target);
    });
}

CLutTransform::CLutTransform(const void* command_queue, const std::shared_ptr<CLut>& source, Type target_type,
                             std::uint64_t target_size, const void* caller_pointer, std::int32_t caller_value,
                             bool, const std::string& library_path)
    : size_(target_size != 0 ? target_size : source->get_lut_size()), type_(target_type),
      caller_pointer_(caller_pointer), caller_value_(caller_value) {
    // Rows are the source type and columns the target type, both in the order of CLut::Type. 3D to
    // 1D is kernels[2][0]. Reordering the enum would pick wrong kernels.
    static const char* const kernels[3][3] = {
        {"kernel_resample1DLut_to_1DLut", "kernel_convert1DLut_to_2DLut", "kernel_convert1DLut_to_3DLut"},
        {"kernel_convert2DLut_to_1DLut", "kernel_resample2DLut_to_2DLut", "kernel_convert2DLut_to_3DLut"},
        {"kernel_convert3DLut_to_1DLut", "kernel_convert3DLut_to_2DLut", "kernel_resample3DLut_to_3DLut"},
    };
    const Type source_type = source->get_lut_type();
    // Both checks must come before the table is indexed. A Hald is accepted as a source only,
    // since it has no row or column of its own.
    if (source_type < lut_1d || source_type > lut_hald)
        throw std::invalid_argument("CLutTransform: unknown source LUT type " + std::to_string(source_type));
    if (target_type < lut_1d || target_type > lut_3d)
        throw std::invalid_argument("CLutTransform: unknown target LUT type " + std::to_string(target_type));

    std::shared_ptr<CLut> intermediate;
    Type from = source_type;
    // From here on a Hald is treated as a cube, so it uses the 3D row of the table.
    if (source_type == lut_hald) {
        intermediate = std::make_shared<CLutHaldTo3DTransform>(command_queue, source);
        from = lut_3d;
    }
    kernel_name_ = kernels[from][target_type];
    // The target must start as an identity because the conversion kernel reads its coordinates
    // from it before overwriting it. The identities are submitted without waiting, on the same
    // queue as the conversion that follows.
    switch (target_type) {
    case lut_1d: target_ = std::make_shared<CLut1DIdentity>(command_queue, size_, false, std::string{}); break;
    case lut_2d:
        target_ = std::make_shared<CLut2DIdentity>(command_queue, Options{size_, clut_2d_default_pixel_format}, false,
                                                   std::string{});
        break;
    // Only lut_3d gets here, as other values were refused above.
    default:
        target_ = std::make_shared<CLut3DIdentity>(command_queue, Options{size_, clut_3d_default_pixel_format}, false,
                                                   std::string{});
        break;
    }
    const auto& lut = intermediate ? intermediate->get_texture() : source->get_texture();
    // The constructor of this temporary does the work. It is asked to wait for completion, so the
    // result is ready and the intermediate cube is no longer needed when this constructor returns.
    CLutTransformFunction(command_queue, kernel_name_, lut, target_->get_texture(), true, library_path);
}

} // namespace lumivant
