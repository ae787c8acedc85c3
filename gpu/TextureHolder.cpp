#include "gpu/TextureHolder.h"

#include "gpu/MemoryHolder.h"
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
    values.resize((get_length() + sizeof(float) - 1) / sizeof(float));
    return get_contents(values.data(), values.size() * sizeof(float));
}

namespace opencl {

namespace {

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

class TextureHolder final : public lumivant::TextureHolder, private Context {
public:
    TextureHolder(const void* queue, const TextureDesc& desc, const void* data, bool copy_from_object)
        : Context(queue), desc_(desc) {
        cl_image_format format{CL_RGBA, channel_type(desc.pixel_format)};
        cl_image_desc image{};
        image.image_type = image_type(desc.type);
        image.image_width = desc.width;
        image.image_height = desc.height;
        image.image_depth = desc.depth;
        cl_mem_flags flags = desc.mem_flags & 7;
        if (use_shared_memory != 0) {
            flags |= CL_MEM_ALLOC_HOST_PTR;
        }
        void* host = nullptr;
        if (!copy_from_object && data != nullptr) {
            flags |= CL_MEM_COPY_HOST_PTR;
            host = const_cast<void*>(data);
        }
        cl_int status = CL_SUCCESS;
        memory_ = clCreateImage(context(), flags, &format, &image, host, &status);
        set_last_error(status);
        if (status != CL_SUCCESS || memory_ == nullptr) {
            memory_ = nullptr;
            throw std::runtime_error("Unable to create texture: " + std::to_string(status));
        }
        count_device_allocation();
        if (copy_from_object) {
            copy_from(static_cast<cl_mem>(const_cast<void*>(data)));
        }
    }

    ~TextureHolder() override {
        if (memory_ != nullptr) {
            clReleaseMemObject(memory_);
        }
    }

    const void* get_command_queue() const override { return Context::get_command_queue(); }
    const void* get_memory() const override { return memory_; }
    void* get_memory() override { return memory_; }

    Error get_contents(void* host, std::uint64_t length) const override {
        if (host == nullptr || length < get_length()) {
            return {error_code::buffer_missing, "Texture length greater then buffer length"};
        }
        const std::size_t origin[3] = {0, 0, 0};
        const std::size_t region[3] = {desc_.width, desc_.height, desc_.depth};
        cl_int status = clEnqueueReadImage(queue(), memory_, CL_TRUE, origin, region, 0, 0, host, 0, nullptr, nullptr);
        set_last_error(status);
        if (status != CL_SUCCESS) {
            return {error_code::io_failed, "Texture could not be read"};
        }
        return {};
    }
    using lumivant::TextureHolder::get_contents;

    Error copy_to_device(void* buffer) const override {
        if (buffer == nullptr) {
            return {error_code::buffer_missing, "Target buffer is undefined"};
        }
        const std::size_t origin[3] = {0, 0, 0};
        const std::size_t region[3] = {desc_.width, desc_.height, desc_.depth};
        cl_int status =
            clEnqueueCopyImageToBuffer(queue(), memory_, static_cast<cl_mem>(buffer), origin, region, 0, 0, nullptr, nullptr);
        set_last_error(status);
        if (status != CL_SUCCESS) {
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

private:
    void copy_from(cl_mem object) {
        const std::size_t origin[3] = {0, 0, 0};
        const std::size_t region[3] = {desc_.width, desc_.height, desc_.depth};
        cl_mem_object_type type = 0;
        cl_int status = clGetMemObjectInfo(object, CL_MEM_TYPE, sizeof(type), &type, nullptr);
        if (status != CL_SUCCESS) {
            throw std::runtime_error("Unable to create texture: " + std::to_string(status));
        }
        if (type == CL_MEM_OBJECT_IMAGE2D) {
            status = clEnqueueCopyImage(queue(), object, memory_, origin, origin, region, 0, nullptr, nullptr);
        } else if (type == CL_MEM_OBJECT_BUFFER) {
            status = clEnqueueCopyBufferToImage(queue(), object, memory_, 0, origin, region, 0, nullptr, nullptr);
        } else {
            throw std::runtime_error("Unable to copy image from object buffer type " + std::to_string(type));
        }
        set_last_error(status);
        if (status != CL_SUCCESS) {
            throw std::runtime_error("Unable to create texture: " + std::to_string(status));
        }
    }

    TextureDesc desc_;
    cl_mem memory_ = nullptr;
};

} // namespace opencl

std::shared_ptr<TextureHolder> TextureHolder::Make(const void* command_queue, const TextureDesc& desc, const void* data,
                                                   bool copy_from_object) {
    try {
        return std::make_shared<opencl::TextureHolder>(command_queue, desc, data, copy_from_object);
    } catch (const texture::memory_exception& e) {
        throw texture::memory_exception(fmt::format("TextureHolder::Make: memory error: {}", e.what()));
    } catch (const std::runtime_error& e) {
        throw texture::memory_exception(fmt::format("TextureHolder::Make: {}", e.what()));
    } catch (...) {
        throw texture::memory_exception("Texture GPU memory allocation error");
    }
}

} // namespace lumivant
