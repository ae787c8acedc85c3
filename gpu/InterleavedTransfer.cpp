/*
 * Moves interleaved pixels between host memory and RGBA textures by running a kernel on an OpenCL
 * buffer laid directly over the host's bytes. Each constructor checks the pixels against the
 * texture and makes that buffer; process() then binds it and launches over the image's size.
 * Towards the host, a mapping step follows the launch so that the results become visible there.
 * The buffer uses the caller's memory for its whole life, so the pixels must outlive it, either
 * through the owner or by the caller's care.
 */
#include "gpu/InterleavedTransfer.h"

#include "gpu/InterleavedLayout.h"
#include "gpu/LargeBuffer.h"
#include "gpu/MemoryHolder.h"
#include "gpu/TextureHolder.h"
#include "gpu/opencl/Context.h"

#include <CL/cl.h>

#include <limits>
#include <stdexcept>
#include <string>

namespace lumivant {

namespace {

void check(const InterleavedPixels& pixels, const std::shared_ptr<TextureHolder>& texture, const char* who) {
    // Always throws, so each test may rely on the ones before it: the texture is not null when its
    // channels are read, and bits is 8 or 16 before bits / 8 is used as a divisor.
    const auto refuse = [who](const std::string& why) { throw std::invalid_argument(std::string(who) + ": " + why); };
    if (!texture) refuse("no texture");
    if (texture->get_channels() != 4) refuse("the texture is not RGBA");
    if (pixels.data == nullptr) refuse("no pixels");
    if (pixels.bits != 8 && pixels.bits != 16) refuse(std::to_string(pixels.bits) + "-bit components");
    if (pixels.channels != 3 && pixels.channels != 4) refuse(std::to_string(pixels.channels) + " channels");
    if (pixels.width != texture->get_width() || pixels.height != texture->get_height() || pixels.width == 0 ||
        pixels.height == 0)
        refuse("the pixels are not of the texture's size");
    // Padding after a row is allowed, but a row must hold whole components, so 16-bit pixels need
    // an even byte count. The upper limit exists because the kernels receive the row length as a
    // 32-bit int.
    if (pixels.row_bytes < pixels.width * pixels.pixel_bytes() || pixels.row_bytes % (pixels.bits / 8) != 0 ||
        pixels.row_bytes > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        refuse("rows of " + std::to_string(pixels.row_bytes) + " bytes");
}

std::int32_t layout(const InterleavedPixels& pixels) {
    // For example, 16-bit RGBA with red first gives 1 | 2 | 4 = 7, while 8-bit BGR gives 0.
    return (pixels.bits == 16 ? LMVT_INTERLEAVED_16BIT : 0) | (pixels.channels == 4 ? LMVT_INTERLEAVED_ALPHA : 0) |
           (pixels.red_first ? LMVT_INTERLEAVED_RED_FIRST : 0);
}

// The host's scale per depth, as the host conversion applies it (a float product per component).
float componentScale(int bits) { return static_cast<float>(bits == 16 ? 1.0 / 65535.0 : 1.0 / 255.0); }

// A buffer over the pixels' bytes; `owner` lives until the driver frees the buffer, which is after
// the last command using it.
std::shared_ptr<MemoryHolder> bufferOverPixels(const void* queue, const InterleavedPixels& pixels, cl_mem_flags access,
                                               std::shared_ptr<const void> owner) {
    const opencl::Context context(queue);
    cl_int status = CL_SUCCESS;
    cl_mem memory =
        clCreateBuffer(context.context(), access | CL_MEM_USE_HOST_PTR, pixels.length(), pixels.data, &status);
    if (status != CL_SUCCESS || memory == nullptr)
        throw std::runtime_error("A buffer over " + std::to_string(pixels.length()) +
                                 " bytes of host pixels could not be made: " + std::to_string(status));
    // Without an owner nothing extends the life of the pixels, and the caller must keep them
    // valid. If the owner cannot be attached, the buffer is released before throwing, since no
    // holder has it yet.
    if (owner && keep_until_destroyed(memory, std::move(owner)) != CL_SUCCESS) {
        clReleaseMemObject(memory);
        throw std::runtime_error("The pixels under a buffer could not be kept for its launches");
    }
    // The creation reference is given up on both paths. After success the holder's own reference
    // keeps the buffer alive; after an exception this release is what stops it from leaking.
    try {
        auto buffer = MemoryHolder::Make(queue, static_cast<const void*>(memory)); // retains it
        clReleaseMemObject(memory);
        return buffer;
    } catch (...) {
        clReleaseMemObject(memory);
        throw;
    }
}

} // namespace

InterleavedToTexture::InterleavedToTexture(const void* command_queue, const InterleavedPixels& pixels,
                                           std::shared_ptr<TextureHolder> destination, const CubeLookup* cube,
                                           std::shared_ptr<const void> owner, bool wait_until_completed)
    : Function(command_queue, cube != nullptr ? "kernel_interleaved_to_texture_cube" : "kernel_interleaved_to_texture",
               wait_until_completed, {}),
      pixels_(pixels), destination_(std::move(destination)) {
    // Checks the member, because the destination parameter has been moved from by now.
    check(pixels_, destination_, "InterleavedToTexture");
    if (cube != nullptr) {
        // The cube kernel was already chosen from the pointer alone. An empty cube would make
        // process() skip the lookup's arguments that this kernel needs, so it is refused here.
        if (!cube->cube) throw std::invalid_argument("InterleavedToTexture: a lookup without its cube");
        cube_ = *cube;
    }
    buffer_ = bufferOverPixels(command_queue, pixels_, CL_MEM_READ_ONLY, std::move(owner));
}

InterleavedToTexture::~InterleavedToTexture() = default;

void InterleavedToTexture::process() {
    execute([&](CommandEncoder& encoder) {
        encoder.bind(buffer_, static_cast<std::int32_t>(pixels_.row_bytes), layout(pixels_),
                     componentScale(pixels_.bits), destination_);
        // cube_.cube is set exactly when the cube kernel was chosen, so this test keeps the bound
        // arguments in step with the kernel. They follow the common ones.
        if (cube_.cube) bind_cube_lookup(encoder, cube_);
        return CommandEncoder::Size{pixels_.width, pixels_.height, 1};
    });
}

TextureToInterleaved::TextureToInterleaved(const void* command_queue, std::shared_ptr<TextureHolder> source,
                                           const InterleavedPixels& pixels)
    : Function(command_queue, "kernel_texture_to_interleaved", false, {}), source_(std::move(source)),
      pixels_(pixels) {
    check(pixels_, source_, "TextureToInterleaved");
    // No owner is passed, so the caller must keep the pixels valid until the buffer is freed.
    buffer_ = bufferOverPixels(command_queue, pixels_, CL_MEM_WRITE_ONLY, {});
}

TextureToInterleaved::~TextureToInterleaved() = default;

void TextureToInterleaved::process() {
    execute([&](CommandEncoder& encoder) {
        encoder.bind(source_, buffer_, static_cast<std::int32_t>(pixels_.row_bytes), layout(pixels_));
        return CommandEncoder::Size{pixels_.width, pixels_.height, 1};
    });
    // The launch does not ask to wait, and OpenCL promises that memory under CL_MEM_USE_HOST_PTR
    // holds a kernel's writes only once the buffer is mapped. Without this step the host could
    // read old pixels.
    const cl_int status =
        synchronise_host_memory(static_cast<cl_command_queue>(const_cast<void*>(get_command_queue())),
                                static_cast<cl_mem>(buffer_->get_memory()), buffer_->get_length());
    if (status != CL_SUCCESS)
        throw std::runtime_error("The written pixels could not be mapped: " + std::to_string(status));
}

} // namespace lumivant
