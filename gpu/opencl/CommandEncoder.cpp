#include "gpu/opencl/CommandEncoder.h"

#include "gpu/MemoryHolder.h"
#include "gpu/TextureHolder.h"

#include <stdexcept>

namespace lumivant::opencl {

CommandEncoder::CommandEncoder(cl_kernel kernel, std::string kernel_name, cl_device_id device)
    : kernel_(kernel), name_(std::move(kernel_name)), device_(device) {
    cl_uint count = 0;
    if (kernel_ != nullptr && clGetKernelInfo(kernel_, CL_KERNEL_NUM_ARGS, sizeof(count), &count, nullptr) == CL_SUCCESS) {
        bound_.assign(count, false);
    }
}

std::size_t CommandEncoder::get_block_max_size() const {
    std::size_t size = 0;
    if (kernel_ == nullptr ||
        clGetKernelWorkGroupInfo(kernel_, device_, CL_KERNEL_WORK_GROUP_SIZE, sizeof(size), &size, nullptr) != CL_SUCCESS ||
        size == 0) {
        return 1; // a one-item work group is valid on every device
    }
    return size;
}

void CommandEncoder::mark(int index) {
    if (index >= 0 && static_cast<std::size_t>(index) < bound_.size()) {
        bound_[static_cast<std::size_t>(index)] = true;
    }
}

void CommandEncoder::begin_binding() {
    std::fill(bound_.begin(), bound_.end(), false);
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
    mark(index);
}

} // namespace lumivant::opencl
