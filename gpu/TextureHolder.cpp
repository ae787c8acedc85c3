/*
 * Creates OpenCL textures, stored as images or as plain buffers, and moves their texels to and
 * from the host and other device objects. TextureHolder::Make asks for the queue's storage and
 * builds the matching class, whose constructor checks the description, creates the memory object,
 * checks the status and then copies from another object if told to. The shared base class owns the
 * handle and passes public reads and copies to read_into and copy_into, which the two storages
 * implement differently. Failures inside the constructors leave both factory functions as
 * texture::memory_exception. makeTextureOverHost instead lays a buffer over the caller's own
 * pixels.
 */
#include "gpu/TextureHolder.h"

#include "gpu/HostTexture.h"
#include "gpu/LargeBuffer.h"

#include "gpu/MemoryHolder.h"
#include "gpu/TexelLayout.h"
#include "gpu/opencl/Context.h"

#include <fmt/format.h>

#include <stdexcept>

namespace lumivant {

std::uint64_t TextureDesc::bytes_per_component(PixelFormat format) {
    switch (format) {
    case rgba16float:
    case rgba16uint:
        return 2;
    case rgba32float:
    case rgba32uint:
        return 4;
    case rgba8uint:
        return 1;
    }
    // Reached only by a value outside the enumeration; length() is then 0 as well.
    return 0;
}

std::uint64_t TextureDesc::length() const {
    return depth * width * height * channels * bytes_per_component(pixel_format);
}

bool TextureDesc::operator==(const TextureDesc& other) const {
    return width == other.width && height == other.height && depth == other.depth && channels == other.channels &&
           pixel_format == other.pixel_format && type == other.type && mem_flags == other.mem_flags;
}

std::shared_ptr<TextureHolder> TextureDesc::make(const void* command_queue, const void* host) const {
    return TextureHolder::Make(command_queue, *this, host);
}

Error TextureHolder::get_contents(std::vector<float>& values) const {
    // Rounded up to whole floats, so 6 bytes take 2 floats. The bytes are those of the pixel
    // format: the values read as numbers for rgba32float, while other formats leave their own bit
    // patterns in the vector.
    values.resize((get_length() + sizeof(float) - 1) / sizeof(float));
    return get_contents(values.data(), values.size() * sizeof(float));
}

namespace opencl {

namespace {

// Throws for an unknown format. The buffer storage calls it for that effect alone and drops the
// result, so both storages refuse the same descriptions.
cl_channel_type channel_type(TextureDesc::PixelFormat format) {
    switch (format) {
    case TextureDesc::rgba16float:
        return CL_HALF_FLOAT;
    case TextureDesc::rgba32float:
        return CL_FLOAT;
    case TextureDesc::rgba8uint:
        return CL_UNSIGNED_INT8;
    case TextureDesc::rgba16uint:
        return CL_UNSIGNED_INT16;
    case TextureDesc::rgba32uint:
        return CL_UNSIGNED_INT32;
    }
    throw std::runtime_error("Unable to create texture: unknown pixel format " + std::to_string(format));
}

cl_mem_object_type image_type(TextureDesc::Type type) {
    switch (type) {
    case TextureDesc::i1D:
        return CL_MEM_OBJECT_IMAGE1D;
    case TextureDesc::i2D:
        return CL_MEM_OBJECT_IMAGE2D;
    case TextureDesc::i3D:
        return CL_MEM_OBJECT_IMAGE3D;
    }
    throw std::runtime_error("Unable to create texture: unknown texture type " + std::to_string(type));
}

} // namespace

// What both storages share: the description, the handle and the queries.
class TextureHolder : public lumivant::TextureHolder, protected Context {
public:
    TextureHolder(const void* queue, const TextureDesc& desc)
        : Context(queue), desc_(desc), region_{desc.width, desc.height, desc.depth} {}

    ~TextureHolder() override {
        // This also runs when a derived constructor throws, since the base is complete by then: a
        // handle whose first copy failed is released here, while one that was never created is
        // still null.
        if (memory_ != nullptr) {
            clReleaseMemObject(memory_);
        }
    }

    const void* get_command_queue() const override { return Context::get_command_queue(); }
    const void* get_memory() const override { return memory_; }
    void* get_memory() override { return memory_; }

    // The host memory must hold at least get_length() bytes in the pixel format's layout; a larger
    // buffer is accepted and its rest left alone.
    Error get_contents(void* host, std::uint64_t length) const override {
        if (host == nullptr || length < get_length()) {
            return {error_code::buffer_missing, "Texture length greater then buffer length"};
        }
        if (read_into(host) != CL_SUCCESS) {
            return {error_code::io_failed, "Texture could not be read"};
        }
        return {};
    }
    using lumivant::TextureHolder::get_contents;

    // `buffer` has to be a cl_mem, as the cast cannot check it. Success means that the copy was
    // enqueued, not that it has finished, so later work must go through the same queue or wait.
    Error copy_to_device(void* buffer) const override {
        if (buffer == nullptr) {
            return {error_code::buffer_missing, "Target buffer is undefined"};
        }
        if (copy_into(static_cast<cl_mem>(buffer)) != CL_SUCCESS) {
            return {error_code::io_failed, "Texture could not be copied to device"};
        }
        return {};
    }

    std::uint64_t get_width() const override { return desc_.width; }
    std::uint64_t get_height() const override { return desc_.height; }
    std::uint64_t get_depth() const override { return desc_.depth; }
    std::uint64_t get_channels() const override { return desc_.channels; }
    std::uint64_t get_length() const override { return desc_.length(); }
    TextureDesc::PixelFormat get_pixel_format() const override { return desc_.pixel_format; }
    TextureDesc::Type get_type() const override { return desc_.type; }
    TextureDesc get_desc() const override { return desc_; }

protected:
    // Blocking read of every texel; the status of the read.
    virtual cl_int read_into(void* host) const = 0;
    // Enqueues a copy of every texel into the start of a buffer.
    virtual cl_int copy_into(cl_mem buffer) const = 0;

    cl_mem_flags creation_flags(const void* data, bool copy_from_object) const {
        // The low three bits have the values of OpenCL's own access flags and pass through as they
        // are. Bit 8 must be masked off, because to OpenCL it means CL_MEM_USE_HOST_PTR; mem_flags
        // = 8 thus passes no access flag at all.
        cl_mem_flags flags = desc_.mem_flags & 7;
        if (use_shared_memory != 0) {
            flags |= CL_MEM_ALLOC_HOST_PTR;
        }
        // With copy_from_object `data` is a memory object's handle, not texels, so it must not be
        // announced as host memory. OpenCL also rejects the flag when the host pointer is null.
        if (!copy_from_object && data != nullptr) {
            flags |= CL_MEM_COPY_HOST_PTR;
        }
        return flags;
    }

    // Must follow directly on the creation call. The handle is set to null before a throw so that
    // the destructor releases nothing, and the allocation is counted only once it has succeeded.
    // Running out of memory is thrown as a resource_error, whose cause Make passes on; other
    // statuses become a runtime_error.
    void check_created(cl_int status) {
        set_last_error(status);
        if (status != CL_SUCCESS || memory_ == nullptr) {
            memory_ = nullptr;
            if (resource_failure_of(status) == ResourceFailure::out_of_memory) throw out_of_memory(status);
            throw std::runtime_error("Unable to create texture: " + std::to_string(status));
        }
        count_device_allocation();
    }

    // The texture's texels did not fit in the memory there was.
    resource_error out_of_memory(cl_int status) const {
        return resource_error(ResourceFailure::out_of_memory,
                              not_enough_memory_text(fmt::format("a {} x {} texture", desc_.width, desc_.height),
                                                     desc_.length()) +
                                  fmt::format(" (OpenCL error {})", status));
    }

    // A side beyond the device's largest image, named.
    void check_image_sides(std::uint64_t largest_width, std::uint64_t largest_height) const {
        if (desc_.width > largest_width)
            throw resource_error(ResourceFailure::image_too_large, image_side_text(desc_.width, largest_width));
        if (desc_.height > largest_height)
            throw resource_error(ResourceFailure::image_too_large, image_side_text(desc_.height, largest_height));
    }

    // Copy sources arrive as bare handles, so the type is asked of OpenCL to choose between the
    // image and the buffer call.
    static cl_mem_object_type object_type(cl_mem object) {
        cl_mem_object_type type = 0;
        if (clGetMemObjectInfo(object, CL_MEM_TYPE, sizeof(type), &type, nullptr) != CL_SUCCESS) {
            throw std::runtime_error("Unable to create texture: " + std::to_string(CL_INVALID_MEM_OBJECT));
        }
        return type;
    }

    // The status is recorded on success too. For an enqueued copy without a wait it covers only
    // the enqueueing.
    void check_copied(cl_int status) const {
        set_last_error(status);
        if (status != CL_SUCCESS) {
            throw std::runtime_error("Unable to create texture: " + std::to_string(status));
        }
    }

    const std::size_t* region() const { return region_; }

    // Copies and reads start at this origin and cover region(), so a texture is moved whole.
    static constexpr std::size_t origin_[3] = {0, 0, 0};
    TextureDesc desc_;
    cl_mem memory_ = nullptr;

private:
    // Width, height and depth in texels, as the size_t triple that OpenCL's image calls take.
    // Unused dimensions must be 1, not 0.
    std::size_t region_[3];
};

// Texels held in an OpenCL image with the pixel format's own component type, so reads and copies
// need no conversion on the host.
class ImageTexture final : public TextureHolder {
public:
    ImageTexture(const void* queue, const TextureDesc& desc, const void* data, bool copy_from_object)
        : TextureHolder(queue, desc) {
        cl_image_format format{CL_RGBA, channel_type(desc.pixel_format)};
        // A depth of 0 is refused for a 2D texture as well: it would go into the region, and
        // OpenCL rejects a region with a zero in it.
        if (desc.width == 0 || desc.height == 0 || desc.depth == 0) {
            throw std::runtime_error("Unable to create texture: " + std::to_string(CL_INVALID_IMAGE_SIZE));
        }
        // Checked ahead of the driver so that the error can name the side and the limit. A 1D
        // image skips this and is left to the status of clCreateImage.
        if (desc.type != TextureDesc::i1D) {
            const auto limit = max_image_size(desc.type == TextureDesc::i3D);
            check_image_sides(limit.width, limit.height);
        }
        cl_image_desc image{};
        image.image_type = image_type(desc.type);
        image.image_width = desc.width;
        image.image_height = desc.height;
        image.image_depth = desc.depth;
        // Only real host texels may be handed to the creation call; an object's handle is kept
        // back and copied from once the image exists. The cast drops const because the OpenCL
        // signature asks for it, and CL_MEM_COPY_HOST_PTR only reads.
        void* host = !copy_from_object ? const_cast<void*>(data) : nullptr;
        cl_int status = CL_SUCCESS;
        memory_ = clCreateImage(context(), creation_flags(data, copy_from_object), &format, &image, host, &status);
        check_created(status);
        if (copy_from_object) {
            copy_from(static_cast<cl_mem>(const_cast<void*>(data)));
        }
    }

    TextureStorage get_storage() const override { return TextureStorage::image; }

private:
    cl_int read_into(void* host) const override {
        // The zero pitches mean tightly packed rows and slices, and CL_TRUE waits, so the host
        // memory is filled on return.
        return clEnqueueReadImage(queue(), memory_, CL_TRUE, origin_, region(), 0, 0, host, 0, nullptr, nullptr);
    }

    cl_int copy_into(cl_mem buffer) const override {
        return clEnqueueCopyImageToBuffer(queue(), memory_, buffer, origin_, region(), 0, 0, nullptr, nullptr);
    }

    // Nothing is converted here: a source image must have this texture's format, and a buffer must
    // hold its texels tightly packed from offset 0. Other object types, 3D images among them, are
    // refused.
    void copy_from(cl_mem object) {
        const cl_mem_object_type type = object_type(object);
        if (type == CL_MEM_OBJECT_IMAGE2D) {
            check_copied(clEnqueueCopyImage(queue(), object, memory_, origin_, origin_, region(), 0, nullptr, nullptr));
        } else if (type == CL_MEM_OBJECT_BUFFER) {
            check_copied(
                clEnqueueCopyBufferToImage(queue(), object, memory_, 0, origin_, region(), 0, nullptr, nullptr));
        } else {
            throw std::runtime_error("Unable to copy image from object buffer type " + std::to_string(type));
        }
    }
};

// Texels row by row, rows plane by plane, 16 bytes each (gpu/TexelLayout.h); the host sees the
// pixel format's bytes, the layout of an image read or write.
class BufferTexture final : public TextureHolder {
public:
    // Over `host` (the texels in the host's layout, kept alive by `owner`).
    struct OverHost {
        void* host = nullptr;
        std::shared_ptr<const void> owner;
    };

    // The buffer takes the caller's pixels as its storage instead of a copy, which works only when
    // host bytes and stored words are the same. as_host_bytes_ can therefore keep its default of
    // true.
    BufferTexture(const void* queue, const TextureDesc& desc, const OverHost& over)
        : TextureHolder(queue, desc), host_(over.host), owner_(over.owner) {
        channel_type(desc.pixel_format);
        image_type(desc.type);
        // Has to come before the products below: it bounds the texels under 2^31, so the byte
        // counts cannot overflow 64 bits.
        check_size();
        texels_ = desc.width * desc.height * desc.depth;
        host_bytes_ = texels_ * 4 * TextureDesc::bytes_per_component(desc.pixel_format);
        if (!texel_layout::stored_as_host_bytes(desc.pixel_format) || host_ == nullptr) {
            throw std::runtime_error("Unable to create texture over host memory: not in the host's layout");
        }
        cl_int status = CL_SUCCESS;
        memory_ = clCreateBuffer(context(), (desc.mem_flags & 7) | CL_MEM_USE_HOST_PTR,
                                 texels_ * texel_layout::kTexelBytes, host_, &status);
        check_created(status);
        // Kernels still queued when the texture goes read the host pixels after it: the driver holds
        // them until it destroys the buffer (should that fail, the texture's own copy holds them).
        keep_until_destroyed(memory_, owner_);
    }

    // `data` is host texels in the pixel format's layout, a cl_mem when copy_from_object is set,
    // or null for a texture whose content is left undefined.
    BufferTexture(const void* queue, const TextureDesc& desc, const void* data, bool copy_from_object)
        : TextureHolder(queue, desc) {
        channel_type(desc.pixel_format); // an unknown format or type fails as it does for an image
        image_type(desc.type);
        check_size();
        texels_ = desc.width * desc.height * desc.depth;
        host_bytes_ = texels_ * 4 * TextureDesc::bytes_per_component(desc.pixel_format);
        as_host_bytes_ = texel_layout::stored_as_host_bytes(desc.pixel_format);
        // Declared outside the branch because `host` points into it until the buffer has been
        // created.
        std::vector<std::uint32_t> words;
        const void* host = copy_from_object ? nullptr : data;
        if (host != nullptr && !as_host_bytes_) {
            words = texel_layout::widen(host, desc.pixel_format, texels_ * 4);
            host = words.data();
        }
        cl_int status = CL_SUCCESS;
        memory_ = create_device_buffer(context(), device(), creation_flags(data, copy_from_object),
                                       texels_ * texel_layout::kTexelBytes, host, &status);
        check_created(status);
        if (copy_from_object) {
            copy_from(static_cast<cl_mem>(const_cast<void*>(data)));
        }
    }

    TextureStorage get_storage() const override { return TextureStorage::buffer; }

private:
    // A buffer is bound by its texels, which kernels address by int, and by the device's largest
    // allocation, not by the device's image limits: an image wider or taller than the largest image
    // (a panorama) has a texture of its full size. A cube (3D) keeps the image limits.
    void check_size() const {
        if (desc_.width == 0 || desc_.height == 0 || desc_.depth == 0) {
            throw std::runtime_error("Unable to create texture: " + std::to_string(CL_INVALID_IMAGE_SIZE));
        }
        if (desc_.type == TextureDesc::i3D) {
            const auto limit = max_image_size(true);
            // Stays 1 if the query below fails, so a deeper cube is then refused rather than let
            // through unchecked.
            std::size_t depth_limit = 1;
            clGetDeviceInfo(device(), CL_DEVICE_IMAGE3D_MAX_DEPTH, sizeof(depth_limit), &depth_limit, nullptr);
            check_image_sides(limit.width, limit.height);
            if (desc_.depth > depth_limit)
                throw resource_error(ResourceFailure::image_too_large, image_side_text(desc_.depth, depth_limit));
        }
        constexpr std::uint64_t addressable = std::uint64_t{1} << 31;
        const std::uint64_t texels = desc_.width * desc_.height * desc_.depth;
        // Dividing back catches a product that wrapped: 2^32 x 2^32 x 1 becomes 0 in 64 bits, and
        // 0 divided back is not 1. The zero check above keeps the divisions defined. As for the
        // limit, 46340 x 46340 texels pass and 46341 x 46341 do not.
        if (texels >= addressable || texels / desc_.width / desc_.height != desc_.depth) {
            throw resource_error(ResourceFailure::image_too_large,
                                 fmt::format("an image of {} x {} texels exceeds the {} texels a texture holds",
                                             grouped(desc_.width), grouped(desc_.height), grouped(addressable - 1)));
        }
        cl_ulong largest = 0;
        // Stored size counts here, 16 bytes a texel whatever the format: 16384 x 16384 texels need
        // 4 GiB. If the limit cannot be read, the check is skipped and the creation call decides.
        if (clGetDeviceInfo(device(), CL_DEVICE_MAX_MEM_ALLOC_SIZE, sizeof(largest), &largest, nullptr) ==
                CL_SUCCESS &&
            largest > 0 && texels * texel_layout::kTexelBytes > largest) {
            throw out_of_memory(CL_INVALID_BUFFER_SIZE);
        }
    }

    // Fetches the stored form, four 32-bit words a texel, which callers still have to narrow to
    // the pixel format.
    cl_int read_words(std::vector<std::uint32_t>& words) const {
        words.resize(texels_ * 4);
        return clEnqueueReadBuffer(queue(), memory_, CL_TRUE, 0, texels_ * texel_layout::kTexelBytes, words.data(), 0,
                                   nullptr, nullptr);
    }

    cl_int read_into(void* host) const override {
        // The target is the buffer's own storage, so no second copy of the pixels is made. Another
        // target falls through to the ordinary read below.
        if (host_ != nullptr && host == host_) {
            return synchronise_host_memory(queue(), memory_, host_bytes_);
        }
        if (as_host_bytes_) {
            return clEnqueueReadBuffer(queue(), memory_, CL_TRUE, 0, host_bytes_, host, 0, nullptr, nullptr);
        }
        std::vector<std::uint32_t> words;
        const cl_int status = read_words(words);
        // Narrowed only after a successful read; on failure the host memory is left untouched and
        // the status goes up to get_contents.
        if (status == CL_SUCCESS) {
            texel_layout::narrow(words, desc_.pixel_format, host);
        }
        return status;
    }

    // Other formats than 32-bit components are narrowed on the host (no pipeline copies them).
    cl_int copy_into(cl_mem buffer) const override {
        // Device to device and not waited for; host_bytes_ equals the stored size for these
        // formats.
        if (as_host_bytes_) {
            return clEnqueueCopyBuffer(queue(), memory_, buffer, 0, 0, host_bytes_, 0, nullptr, nullptr);
        }
        // The target's size is checked first, so one that is too small fails before the costly
        // read-back and leaves the buffer unchanged.
        std::size_t size = 0;
        cl_int status = clGetMemObjectInfo(buffer, CL_MEM_SIZE, sizeof(size), &size, nullptr);
        if (status != CL_SUCCESS || size < host_bytes_) {
            return status != CL_SUCCESS ? status : CL_INVALID_VALUE;
        }
        std::vector<std::uint8_t> bytes(host_bytes_);
        status = read_into(bytes.data());
        if (status != CL_SUCCESS) {
            return status;
        }
        // The write must block, since `bytes` is destroyed on return.
        return clEnqueueWriteBuffer(queue(), buffer, CL_TRUE, 0, host_bytes_, bytes.data(), 0, nullptr, nullptr);
    }

    // The source's bytes are taken to be in this texture's pixel format, tightly packed when it is
    // a buffer. Formats stored as host bytes are copied on the device without a wait; the rest
    // make a round trip through the host, because OpenCL's copy commands do not widen components.
    void copy_from(cl_mem object) {
        const cl_mem_object_type type = object_type(object);
        if (type != CL_MEM_OBJECT_IMAGE2D && type != CL_MEM_OBJECT_BUFFER) {
            throw std::runtime_error("Unable to copy image from object buffer type " + std::to_string(type));
        }
        const bool image = type == CL_MEM_OBJECT_IMAGE2D;
        if (as_host_bytes_) {
            check_copied(
                image ? clEnqueueCopyImageToBuffer(queue(), object, memory_, origin_, region(), 0, 0, nullptr, nullptr)
                      : clEnqueueCopyBuffer(queue(), object, memory_, 0, 0, host_bytes_, 0, nullptr, nullptr));
            return;
        }
        // For 1000 texels of rgba16float, 8000 bytes are read here and 16000 are written back
        // after widening. Both transfers block, as they use local vectors.
        std::vector<std::uint8_t> bytes(host_bytes_);
        check_copied(
            image ? clEnqueueReadImage(queue(), object, CL_TRUE, origin_, region(), 0, 0, bytes.data(), 0, nullptr,
                                       nullptr)
                  : clEnqueueReadBuffer(queue(), object, CL_TRUE, 0, host_bytes_, bytes.data(), 0, nullptr, nullptr));
        const auto words = texel_layout::widen(bytes.data(), desc_.pixel_format, texels_ * 4);
        check_copied(clEnqueueWriteBuffer(queue(), memory_, CL_TRUE, 0, texels_ * texel_layout::kTexelBytes,
                                          words.data(), 0, nullptr, nullptr));
    }

    std::uint64_t texels_ = 0;
    // Size in the pixel format's bytes, not the buffer's: 100 texels of rgba8uint are 400 bytes
    // here and 1600 in the buffer.
    std::uint64_t host_bytes_ = 0;
    bool as_host_bytes_ = true;
    // Set only for a texture over the caller's pixels; null means that the buffer has storage of
    // its own.
    void* host_ = nullptr;
    std::shared_ptr<const void> owner_;
};

} // namespace opencl

// `data` is read according to copy_from_object: host texels, or the handle of an OpenCL object to
// copy from. The result is never null, as failures are thrown.
std::shared_ptr<TextureHolder> TextureHolder::Make(const void* command_queue, const TextureDesc& desc, const void* data,
                                                   bool copy_from_object) {
    try {
        if (texture_storage(command_queue) == TextureStorage::buffer) {
            return std::make_shared<opencl::BufferTexture>(command_queue, desc, data, copy_from_object);
        }
        return std::make_shared<opencl::ImageTexture>(command_queue, desc, data, copy_from_object);
    } catch (const texture::memory_exception& e) {
        throw texture::memory_exception(fmt::format("TextureHolder::Make: memory error: {}", e.what()), e.cause());
    } catch (const resource_error& e) {
        // The text already names the size and the limit or the bytes, so it goes on without a
        // prefix; the cause goes with it, so that a caller can tell too little memory from too
        // large an image.
        throw texture::memory_exception(e.what(), e.cause());
    } catch (const std::runtime_error& e) {
        throw texture::memory_exception(fmt::format("TextureHolder::Make: {}", e.what()));
    } catch (...) {
        // A std::bad_alloc from the vectors used in widening ends up here, as it is not a
        // runtime_error.
        throw texture::memory_exception("Texture GPU memory allocation error");
    }
}

std::shared_ptr<TextureHolder> makeTextureOverHost(const void* command_queue, const TextureDesc& desc, void* host,
                                                   std::shared_ptr<const void> owner) {
    // Null means that these pixels cannot serve as storage, and nothing has been created; the
    // caller can fall back on Make. Four channels are required because the buffer holds four words
    // a texel. Failures past this point are thrown instead.
    if (host == nullptr || desc.channels != 4 || !texel_layout::stored_as_host_bytes(desc.pixel_format) ||
        texture_storage(command_queue) != TextureStorage::buffer) {
        return nullptr;
    }
    try {
        return std::make_shared<opencl::BufferTexture>(command_queue, desc,
                                                       opencl::BufferTexture::OverHost{host, std::move(owner)});
    } catch (const resource_error& e) {
        // Same translation as in Make, with the cause kept. The handler below takes
        // std::exception, so here a std::bad_alloc keeps its own text.
        throw texture::memory_exception(e.what(), e.cause());
    } catch (const std::exception& e) {
        throw texture::memory_exception(fmt::format("TextureHolder::Make: {}", e.what()));
    }
}

} // namespace lumivant
