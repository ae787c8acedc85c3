#include "gpu/opencl/Context.h"

#include <stdexcept>

namespace lumivant::opencl {

Context::Context(const void* command_queue) : queue_(command_queue) {
    last_error_ = clGetCommandQueueInfo(queue(), CL_QUEUE_DEVICE, sizeof(device_), &device_, nullptr);
    if (last_error_ != CL_SUCCESS) {
        throw std::runtime_error("Unable to get OpenCL the device");
    }
    last_error_ = clGetCommandQueueInfo(queue(), CL_QUEUE_CONTEXT, sizeof(context_), &context_, nullptr);
    if (last_error_ != CL_SUCCESS) {
        throw std::runtime_error("Unable to get OpenCL context");
    }
}

Context::ImageLimit Context::max_image_size(bool three_d) const {
    std::size_t width = 0;
    std::size_t height = 0;
    last_error_ = clGetDeviceInfo(device_, three_d ? CL_DEVICE_IMAGE3D_MAX_WIDTH : CL_DEVICE_IMAGE2D_MAX_WIDTH,
                                  sizeof(width), &width, nullptr);
    if (last_error_ == CL_SUCCESS) {
        last_error_ = clGetDeviceInfo(device_, three_d ? CL_DEVICE_IMAGE3D_MAX_HEIGHT : CL_DEVICE_IMAGE2D_MAX_HEIGHT,
                                      sizeof(height), &height, nullptr);
    }
    if (last_error_ != CL_SUCCESS) {
        throw std::runtime_error("Unable to get OpenCL context");
    }
    return {width, height};
}

} // namespace lumivant::opencl
