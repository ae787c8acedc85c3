/*
 * Reads the device and the OpenCL context out of a command queue once, at construction, and later
 * answers image size queries for that device. Each query's status goes into last_error_, which is
 * mutable so that the const size query can record it too. One atomic side limit, shared by every
 * Context of the process, lowers the 2D answer.
 */
#include "gpu/opencl/Context.h"

#include <algorithm>
#include <atomic>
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

namespace {
// 0: each device's own largest image.
std::atomic<std::uint64_t> largest_image_side{0};
} // namespace

// No value is stored as 0, the mark for no limit, so a side of 0 lifts the limit as well.
void Context::set_largest_image(std::optional<std::uint64_t> side) { largest_image_side.store(side.value_or(0)); }

Context::ImageLimit Context::max_image_size(bool three_d) const {
    std::size_t width = 0;
    std::size_t height = 0;
    last_error_ = clGetDeviceInfo(device_, three_d ? CL_DEVICE_IMAGE3D_MAX_WIDTH : CL_DEVICE_IMAGE2D_MAX_WIDTH,
                                  sizeof(width), &width, nullptr);
    // The height is asked only after the width succeeded, so last_error_ keeps the first failure.
    if (last_error_ == CL_SUCCESS) {
        last_error_ = clGetDeviceInfo(device_, three_d ? CL_DEVICE_IMAGE3D_MAX_HEIGHT : CL_DEVICE_IMAGE2D_MAX_HEIGHT,
                                      sizeof(height), &height, nullptr);
    }
    if (last_error_ != CL_SUCCESS) {
        throw std::runtime_error("Unable to get OpenCL context");
    }
    // With a side of 4096, a device reporting 16384 x 2048 gives 4096 x 2048: min only ever
    // lowers.
    if (const std::uint64_t side = largest_image_side.load(); side != 0 && !three_d) {
        return {std::min<std::uint64_t>(width, side), std::min<std::uint64_t>(height, side)};
    }
    return {width, height};
}

} // namespace lumivant::opencl
