/*
 * Binds host values, buffers and textures to the arguments of one OpenCL kernel and tracks which
 * arguments have been set. A binding round starts with begin_binding, goes through the set
 * overloads, each of which marks its index once OpenCL has accepted the value, and ends with
 * check_all_bound, which throws for the first argument left unset. check_parameter compares what a
 * caller wants to pass with the type names the kernel reports. The marks and the references to
 * bound memory are shared state, so one encoder describes one set of arguments at a time.
 */
#include "gpu/opencl/CommandEncoder.h"

#include "gpu/MemoryHolder.h"
#include "gpu/TextureHolder.h"

#include <stdexcept>

namespace lumivant::opencl {

CommandEncoder::CommandEncoder(cl_kernel kernel, std::string kernel_name, cl_device_id device)
    : kernel_(kernel), name_(std::move(kernel_name)), device_(device) {
    // A null kernel or a failed query leaves bound_ empty: check_parameter then rejects every
    // index, while check_all_bound has nothing to test and passes.
    cl_uint count = 0;
    if (kernel_ != nullptr && clGetKernelInfo(kernel_, CL_KERNEL_NUM_ARGS, sizeof(count), &count, nullptr) == CL_SUCCESS) {
        bound_.assign(count, false);
    }
}

// The limit is that of this kernel on this device, which can be lower than the device's general
// one.
std::size_t CommandEncoder::get_block_max_size() const {
    std::size_t size = 0;
    if (kernel_ == nullptr ||
        clGetKernelWorkGroupInfo(kernel_, device_, CL_KERNEL_WORK_GROUP_SIZE, sizeof(size), &size, nullptr) != CL_SUCCESS ||
        size == 0) {
        return 1; // a one-item work group is valid on every device
    }
    return size;
}

// An index outside bound_ sets no flag but is still passed on to bound_in_order.
void CommandEncoder::mark(int index) {
    if (index >= 0 && static_cast<std::size_t>(index) < bound_.size()) {
        bound_[static_cast<std::size_t>(index)] = true;
    }
    bound_in_order(index);
}

// OpenCL keeps argument values between enqueues, so the marks are cleared here to stop a value
// from an earlier round counting as bound in this one.
void CommandEncoder::begin_binding() {
    std::fill(bound_.begin(), bound_.end(), false);
    bound_memory_.clear();
    restart_order();
}

// The marks stay set: check_all_bound still passes afterwards, though the encoder no longer keeps
// the memory alive.
void CommandEncoder::release_bound_memory() { bound_memory_.clear(); }

const std::vector<std::string>& CommandEncoder::parameter_types() const {
    if (parameter_types_read_) {
        return parameter_types_;
    }
    // Set before the queries, so a failure is remembered too and the driver is asked only once.
    parameter_types_read_ = true;
    // Filled locally and stored only when complete: a failure midway leaves parameter_types_
    // empty, never a partial list whose indices stop short.
    std::vector<std::string> types;
    for (cl_uint i = 0; i < bound_.size(); ++i) {
        std::size_t size = 0;
        if (clGetKernelArgInfo(kernel_, i, CL_KERNEL_ARG_TYPE_NAME, 0, nullptr, &size) != CL_SUCCESS || size == 0) {
            return parameter_types_; // not reported: nothing is checked
        }
        std::string name(size, '\0');
        if (clGetKernelArgInfo(kernel_, i, CL_KERNEL_ARG_TYPE_NAME, size, name.data(), nullptr) != CL_SUCCESS) {
            return parameter_types_;
        }
        // The reported size counts the terminating null, which would break the comparisons in
        // accepts: "float4*" arrives as 8 characters and is cut to 7.
        name.resize(name.find('\0'));
        types.push_back(std::move(name));
    }
    parameter_types_ = std::move(types);
    return parameter_types_;
}

namespace {

// Pointers are recognised by a trailing '*' and images by the prefix "image", as in "image2d_t".
// Only a value needs an exact name match; a record passes for anything that is neither pointer nor
// image.
bool accepts(const std::string& type, const lumivant::CommandEncoder::Parameter& parameter) {
    using Parameter = lumivant::CommandEncoder::Parameter;
    const bool pointer = !type.empty() && type.back() == '*';
    const bool image = type.rfind("image", 0) == 0;
    switch (parameter.kind) {
    case Parameter::value:
        return type == parameter.type;
    case Parameter::flag:
        // OpenCL C allows no bool kernel parameters, so a flag has to meet an integer one.
        return type == "int" || type == "uint";
    case Parameter::buffer:
        return pointer;
    case Parameter::image:
        return image;
    case Parameter::texels:
        return pointer;
    case Parameter::record:
        return !pointer && !image;
    }
    return false;
}

std::string describe(const lumivant::CommandEncoder::Parameter& parameter) {
    using Parameter = lumivant::CommandEncoder::Parameter;
    switch (parameter.kind) {
    case Parameter::value:
        return parameter.type;
    case Parameter::flag:
        return "bool";
    case Parameter::buffer:
        return "a buffer";
    case Parameter::image:
        return "an image texture";
    case Parameter::texels:
        return "a buffer texture";
    case Parameter::record:
        return "a record";
    }
    return {};
}

} // namespace

// The index is tested even when no type names are available. With 3 arguments, index 3 throws.
void CommandEncoder::check_parameter(int index, const Parameter& parameter) const {
    if (index < 0 || static_cast<std::size_t>(index) >= bound_.size()) {
        throw std::runtime_error("Unable to pass to kernel " + name_ + " an argument at index: " +
                                 std::to_string(index) + ", it takes " + std::to_string(bound_.size()));
    }
    const auto& types = parameter_types();
    if (types.empty()) {
        return;
    }
    const std::string& type = types[static_cast<std::size_t>(index)];
    if (!accepts(type, parameter)) {
        throw std::runtime_error("Unable to pass to kernel " + name_ + " " + describe(parameter) +
                                 " at index: " + std::to_string(index) + ", the parameter is " + type);
    }
}

void CommandEncoder::check_all_bound() const {
    for (std::size_t i = 0; i < bound_.size(); ++i) {
        if (!bound_[i]) {
            throw std::runtime_error("Unable to enqueue kernel: " + name_ + " argument at index: " + std::to_string(i) +
                                     " is not bound");
        }
    }
}

void CommandEncoder::set(const void* bytes, std::size_t size, int index) {
    if (kernel_ == nullptr) {
        throw std::runtime_error("Unable to pass bytes to null kernel " + name_);
    }
    // OpenCL takes a null value as a request for local memory on a __local parameter, so this
    // overload cannot bind one.
    if (bytes == nullptr) {
        throw std::runtime_error("Unable to pass to kernel " + name_ + " the memory object at index: " +
                                 std::to_string(index));
    }
    cl_int status = clSetKernelArg(kernel_, static_cast<cl_uint>(index), size, bytes);
    if (status != CL_SUCCESS) {
        throw std::runtime_error("Unable to pass to kernel " + name_ + " bytes at index: " + std::to_string(index) +
                                 ", error code: " + std::to_string(status));
    }
    mark(index);
}

void CommandEncoder::set(const std::shared_ptr<MemoryHolder>& buffer, int index) {
    if (kernel_ == nullptr) {
        throw std::runtime_error("Unable to pass memory to null kernel " + name_);
    }
    const std::string null_message =
        "Unable to pass to kernel " + name_ + " the memory object at index: " + std::to_string(index);
    if (!buffer || buffer->get_memory() == nullptr) {
        throw std::runtime_error(null_message);
    }
    cl_mem handle = static_cast<cl_mem>(buffer->get_memory());
    if (clSetKernelArg(kernel_, static_cast<cl_uint>(index), sizeof(cl_mem), &handle) != CL_SUCCESS) {
        throw std::runtime_error(null_message);
    }
    // clSetKernelArg does not retain the memory object, so the shared pointer is held here.
    // Binding an index again adds a reference without dropping the earlier one.
    bound_memory_.push_back(buffer);
    mark(index);
}

void CommandEncoder::set(const std::shared_ptr<TextureHolder>& texture, int index) {
    if (kernel_ == nullptr) {
        throw std::runtime_error("Unable to pass texture to null kernel " + name_);
    }
    if (!texture || texture->get_memory() == nullptr) {
        throw std::runtime_error("Unable to pass to kernel " + name_ + " the memory object at index: " +
                                 std::to_string(index));
    }
    cl_mem handle = static_cast<cl_mem>(const_cast<void*>(texture->get_memory()));
    if (clSetKernelArg(kernel_, static_cast<cl_uint>(index), sizeof(cl_mem), &handle) != CL_SUCCESS) {
        throw std::runtime_error("Unable to pass to kernel " + name_ + " the texture buffer at index: " +
                                 std::to_string(index));
    }
    bound_memory_.push_back(texture);
    mark(index);
    // In buffer storage a texture takes two consecutive arguments, as LMVT_TEXTURE_PARAMETERS
    // declares them: bound at index 2, the texels are argument 2, the size record is argument 3
    // and the next free index is 4.
    if (texture->get_storage() == TextureStorage::buffer) {
        // The order is fixed by the kernels, which read width, height, depth and pixel format from
        // info.x to info.w.
        const cl_int4 info{{static_cast<cl_int>(texture->get_width()), static_cast<cl_int>(texture->get_height()),
                            static_cast<cl_int>(texture->get_depth()),
                            static_cast<cl_int>(texture->get_pixel_format())}};
        if (clSetKernelArg(kernel_, static_cast<cl_uint>(index + 1), sizeof(info), &info) != CL_SUCCESS) {
            throw std::runtime_error("Unable to pass to kernel " + name_ +
                                     " the texture size at index: " + std::to_string(index + 1));
        }
        mark(index + 1);
    }
}

} // namespace lumivant::opencl
