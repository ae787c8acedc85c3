/*
 * Plain state records: a Function shares ownership of its Command, so the queue context and its
 * wait flag last at least as long as the Function.
 */
#pragma once
// The pimpl records of Command and Function (library-internal).
#include "gpu/opencl/Context.h"

#include <memory>
#include <string>

namespace lumivant {
class CommandEncoder;
namespace opencl {
class CommandEncoder;
}

namespace impl {

// An instance must already be owned by a shared_ptr before shared_from_this is called on it.
class Command : public opencl::Context, public std::enable_shared_from_this<Command> {
public:
    Command(const void* queue, bool wait) : opencl::Context(queue), wait_completed(wait) {}
    bool wait_completed = false;
};

class Function {
public:
    std::shared_ptr<Command> command;
    std::string kernel_name;
    std::string library_path;
    std::uint64_t program_key = 0;
    cl_kernel kernel = nullptr;
    std::shared_ptr<opencl::CommandEncoder> encoder;
};

} // namespace impl
} // namespace lumivant
