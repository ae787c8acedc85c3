#pragma once
// The encoder of one OpenCL kernel handle: every setter ends in clSetKernelArg. It records which
// arguments were bound since the last launch, so a launch never runs with an argument left over
// from another object that shares the kernel handle, and checks arguments bound in order against
// the parameter types the program reports (it is built with -cl-kernel-arg-info).
#include "gpu/CommandEncoder.h"

#include <CL/cl.h>

#include <memory>
#include <string>
#include <vector>

namespace lumivant::opencl {

class CommandEncoder final : public lumivant::CommandEncoder {
public:
    CommandEncoder(cl_kernel kernel, std::string kernel_name, cl_device_id device);

    std::size_t get_block_max_size() const override;
    using lumivant::CommandEncoder::set;
    void set(const void* bytes, std::size_t size, int index) override;
    void set(const std::shared_ptr<MemoryHolder>& buffer, int index) override;
    void set(const std::shared_ptr<TextureHolder>& texture, int index) override;

    // Forget what was bound: the next launch needs every argument bound again.
    void begin_binding();
    // Drops the memory bound since begin_binding. Until then the encoder holds it: a texture bound
    // as a temporary (a 1 x 1 stand-in from the pool) must not go back to the pool, and be
    // released, before the launch that reads it is enqueued. Once enqueued, the driver keeps it.
    void release_bound_memory();
    // Throws std::runtime_error naming the first argument not bound since begin_binding.
    void check_all_bound() const;
    std::size_t argument_count() const { return bound_.size(); }

protected:
    void check_parameter(int index, const Parameter& parameter) const override;

private:
    void mark(int index);
    // The OpenCL type name of each parameter ("float", "uint*", "image2d_t"), read on the first
    // check; empty when the device does not report them.
    const std::vector<std::string>& parameter_types() const;

    cl_kernel kernel_;
    std::string name_;
    cl_device_id device_;
    std::vector<bool> bound_;
    std::vector<std::shared_ptr<const void>> bound_memory_;
    mutable std::vector<std::string> parameter_types_;
    mutable bool parameter_types_read_ = false;
};

} // namespace lumivant::opencl
