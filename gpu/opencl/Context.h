#pragma once
// The command queue an object was made for, with the queue's device and OpenCL context: the base
// of every command, buffer and texture.
#include <CL/cl.h>

#include <cstdint>
#include <optional>

namespace lumivant::opencl {

class Context {
public:
    // Throws std::runtime_error "Unable to get OpenCL the device" / "Unable to get OpenCL context".
    explicit Context(const void* command_queue);

    const void* get_command_queue() const { return queue_; }
    cl_command_queue queue() const { return static_cast<cl_command_queue>(const_cast<void*>(queue_)); }
    cl_device_id device() const { return device_; }
    cl_context context() const { return context_; }
    cl_int last_error() const { return last_error_; }

    struct ImageLimit {
        std::uint64_t width = 0;
        std::uint64_t height = 0;
    };
    // The largest 3D image (three_d) or 2D image of the device (a 2D one within the side set by
    // set_largest_image); throws "Unable to get OpenCL context".
    ImageLimit max_image_size(bool three_d) const;
    // Tests: the largest 2D image of every device at most this side (none: the device's own).
    static void set_largest_image(std::optional<std::uint64_t> side);

protected:
    void set_last_error(cl_int status) const { last_error_ = status; }

private:
    const void* queue_ = nullptr;
    cl_device_id device_ = nullptr;
    cl_context context_ = nullptr;
    mutable cl_int last_error_ = CL_SUCCESS;
};

} // namespace lumivant::opencl
