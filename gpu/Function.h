#pragma once
// A Command that owns one kernel of an OpenCL program, found by name, with its argument encoder.
// The first Function of a context builds (or loads from the binary cache) the program for the
// context's device; later ones, on any queue of that context, reuse it, and the queue's kernel.
//
// Every argument binding, every enqueue and every Function construction runs under one
// process-wide, non-recursive launch mutex: a binder must not construct a Function or launch. A
// launch that waits for its kernel waits after the mutex is released.
#include "gpu/Command.h"
#include "gpu/CommandEncoder.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace lumivant {

namespace impl {
class Function;
}

// The process-wide launch mutex (the program build lock is only ever taken inside it).
std::mutex& launch_mutex();

class Function : public Command {
public:
    using Binder = std::function<CommandEncoder::Size(CommandEncoder&)>;
    using ArgumentBinder = std::function<void(CommandEncoder&)>;

    // An empty library path means the embedded program; otherwise the named embedded source.
    // Throws std::runtime_error when the program or the kernel cannot be made.
    Function(const void* command_queue, const std::string& kernel_name, bool wait_until_completed,
             const std::string& library_path);
    ~Function() override;

    virtual std::size_t get_block_max_size() const;
    virtual CommandEncoder::ComputeSize get_compute_size(const std::shared_ptr<TextureHolder>& texture) const;
    virtual CommandEncoder::ComputeSize get_compute_size(const CommandEncoder::Size& size) const;
    virtual CommandEncoder::ComputeSize get_compute_size(std::uint64_t width, std::uint64_t height,
                                                         std::uint64_t depth) const;

    // Binds every argument through the binder, then launches over the size it returns.
    void execute(const Binder& binder);
    // Launches over a ready compute size; the binder binds every argument.
    void execute(const CommandEncoder::ComputeSize& size, const ArgumentBinder& binder);

    const std::string& get_name() const;
    // The OpenCL kernel (cl_kernel), shared by every Function of this program and name on the queue.
    const void* get_kernel_handle() const;
    // Kernels enqueued by this process so far (diagnostics and tests).
    static std::uint64_t launch_count();
    // Told of every launch that waits for its completion (wait flag set, or a background thread's,
    // see LaunchPriority.h): the kernel's name and the milliseconds from enqueue to completion. For
    // benchmarks; called under the launch mutex, so it must not launch. An empty observer removes it.
    using LaunchObserver = std::function<void(const std::string& kernel_name, double milliseconds)>;
    static void set_launch_observer(LaunchObserver observer);
    const std::string& get_library_path() const;

private:
    void enqueue(const CommandEncoder::ComputeSize& size, const ArgumentBinder* binder);
    struct Launched {
        void* event = nullptr; // the cl_event to wait for when the launch waits for completion
        std::chrono::steady_clock::time_point start;
    };
    // Binds (when a binder is given), checks every argument and enqueues; the launch mutex is held.
    Launched launch_locked(const CommandEncoder::ComputeSize& size, const ArgumentBinder* binder);
    // Waits for the event (when there is one) and releases it, then tells the launch observer;
    // throws when the kernel failed.
    void wait_for(const Launched& launched) const;

    std::shared_ptr<impl::Function> function_;
};

} // namespace lumivant
