#include "gpu/Function.h"

#include "gpu/Hash.h"
#include "gpu/LaunchClaims.h"
#include "gpu/LaunchOverlap.h"
#include "gpu/LaunchPriority.h"
#include "gpu/ProgramSource.h"
#include "gpu/QueueContext.h"
#include "gpu/QueueHold.h"
#include "gpu/QueueRelease.h"
#include "gpu/ResourceFailure.h"
#include "gpu/TextureHolder.h"
#include "gpu/impl/Command.h"
#include "gpu/opencl/CommandEncoder.h"
#include "gpu/opencl/Program.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <stdexcept>
#include <tuple>
#include <unordered_map>

namespace lumivant {

namespace {

// Programs per context and program key: a program is built once for every queue of its context
// (a build takes seconds on a loaded machine, under the launch mutex, so each queue's first use
// building it again kept the canvas waiting behind the thumbnails' queues); kernels per queue,
// program key and kernel name. Both live for the process (kernel and program handles are never
// released; a program keeps its context, so no later context takes its address) and are guarded
// by the launch mutex. A queue's kernels are forgotten when its pool releases it, since a later
// queue, of another context, may get its address.
struct ProgramCaches {
    std::unordered_map<const void*, std::unordered_map<std::uint64_t, cl_program>> programs;
    std::map<std::tuple<const void*, std::uint64_t, std::string>, cl_kernel> kernels;
};

ProgramCaches& caches() {
    static ProgramCaches* instance = [] {
        auto* made = new ProgramCaches(); // never destroyed: handles outlive statics
        queue_release::forget_on_release([made](const void* queue) {
            std::lock_guard lock(launch_mutex());
            std::erase_if(made->kernels, [queue](const auto& kept) { return std::get<0>(kept.first) == queue; });
        });
        return made;
    }();
    return *instance;
}

} // namespace

namespace {
std::atomic<std::uint64_t> g_launches{0};
Function::LaunchObserver g_launch_observer; // guarded by the launch mutex
} // namespace

void Function::set_launch_observer(LaunchObserver observer) {
    std::lock_guard lock(launch_mutex());
    g_launch_observer = std::move(observer);
}

std::uint64_t Function::launch_count() {
    return g_launches.load();
}

std::mutex& launch_mutex() {
    static std::mutex mutex;
    return mutex;
}

Function::Function(const void* command_queue, const std::string& kernel_name, bool wait_until_completed,
                   const std::string& library_path)
    : Command(command_queue, wait_until_completed), function_(std::make_shared<impl::Function>()) {
    auto& f = *function_;
    f.command = command_;
    f.kernel_name = kernel_name;
    f.library_path = library_path;

    const TextureStorage storage = texture_storage(command_->get_command_queue());
    std::lock_guard lock(launch_mutex());
    const void* queue = command_->get_command_queue();
    // The embedded program is keyed by the hash of its text, a named source by its name; each
    // texture storage has a program of its own.
    f.program_key =
        library_path.empty() ? embeddedKernelSourceHash(storage) : fnv1a_hash(library_path + "\n" + to_string(storage));
    const auto kernel_key = std::make_tuple(queue, f.program_key, kernel_name);
    auto& cache = caches();
    if (auto found = cache.kernels.find(kernel_key); found != cache.kernels.end()) {
        f.kernel = found->second;
        f.encoder = std::make_shared<opencl::CommandEncoder>(f.kernel, kernel_name, command_->device());
        return;
    }

    cl_program& program = cache.programs[queue_context(queue)][f.program_key];
    if (program == nullptr) {
        std::string source;
        if (library_path.empty()) {
            embeddedKernelSource(source, storage);
            if (source.empty()) {
                throw std::runtime_error("Could not find embedded opencl source code for '" + kernel_name + "'");
            }
        } else {
            source = embedded_kernel_source(library_path, storage);
        }
        // Loaded from the binary cache or built from source once; never built twice.
        program = opencl::Function(*command_).make_program(source, library_path, kernel_name);
    }

    cl_int status = CL_SUCCESS;
    cl_kernel kernel = clCreateKernel(program, kernel_name.c_str(), &status);
    if (status != CL_SUCCESS || kernel == nullptr) {
        // Never cached: a later Function with this name must see the same failure, not a null handle.
        throw std::runtime_error("Unable to create kernel for: " + kernel_name);
    }
    cache.kernels.emplace(kernel_key, kernel);
    f.kernel = kernel;
    f.encoder = std::make_shared<opencl::CommandEncoder>(kernel, kernel_name, command_->device());
}

Function::~Function() = default;

std::size_t Function::get_block_max_size() const {
    return function_->encoder->get_block_max_size();
}

CommandEncoder::ComputeSize Function::get_compute_size(const std::shared_ptr<TextureHolder>& texture) const {
    if (!texture) {
        return get_compute_size(0, 0, 0);
    }
    return get_compute_size(texture->get_width(), texture->get_height(), texture->get_depth());
}

CommandEncoder::ComputeSize Function::get_compute_size(const CommandEncoder::Size& size) const {
    return get_compute_size(size.width, size.height, size.depth);
}

CommandEncoder::ComputeSize Function::get_compute_size(std::uint64_t width, std::uint64_t height,
                                                       std::uint64_t depth) const {
    return function_->encoder->get_compute_size(width, height, depth);
}

void Function::execute(const Binder& binder) {
    Launched launched;
    {
        // Bound and launched under one lock: the cl_kernel is shared, and another Function of the
        // same kernel binding in between would make this launch run with its arguments.
        std::lock_guard lock(launch_mutex());
        function_->encoder->begin_binding();
        const CommandEncoder::Size size = binder(*function_->encoder);
        launched = launch_locked(get_compute_size(size), nullptr);
    }
    wait_for(launched);
}

void Function::execute(const CommandEncoder::ComputeSize& size, const ArgumentBinder& binder) {
    enqueue(size, &binder);
}

void Function::enqueue(const CommandEncoder::ComputeSize& size, const ArgumentBinder* binder) {
    Launched launched;
    {
        std::lock_guard lock(launch_mutex());
        launched = launch_locked(size, binder);
    }
    wait_for(launched);
}

Function::Launched Function::launch_locked(const CommandEncoder::ComputeSize& size, const ArgumentBinder* binder) {
    auto& f = *function_;
    if (binder != nullptr) {
        f.encoder->begin_binding();
        (*binder)(*f.encoder);
    }
    f.encoder->check_all_bound();

    cl_uint dimensions = 1;
    if (size.grid[2] != 1 || size.block[2] != 1) {
        dimensions = 3;
    } else if (size.grid[1] != 1 || size.block[1] != 1) {
        dimensions = 2;
    }
    const std::size_t global[3] = {size.grid[0], size.grid[1], size.grid[2]};
    const std::size_t local[3] = {size.block[0], size.block[1], size.block[2]};
    const auto start = std::chrono::steady_clock::now();
    // A process that compiles a share of the kernels beside others runs only its own launches.
    if (!launch_claims::claimed(f.program_key, f.kernel_name, local)) {
        f.encoder->release_bound_memory();
        return {nullptr, start};
    }
    // A background run waits for each kernel too (launch_priority); a claimed launch waits for its
    // compile.
    const bool wait =
        command_->wait_completed || launch_priority::is_background_thread() || launch_claims::active();
    // Every launch has an event, so that its end is known to the overlap guard (LaunchOverlap.h).
    const std::size_t widest = *std::max_element(global, global + dimensions);
    const auto ticket = launch_overlap::admit(f.program_key, f.kernel_name, local, widest);
    cl_event event = nullptr;
    cl_event held = static_cast<cl_event>(queue_hold::gate(command_->queue()));
    const cl_int status = clEnqueueNDRangeKernel(command_->queue(), f.kernel, dimensions, nullptr, global, local,
                                                 held ? 1 : 0, held ? &held : nullptr, &event);
    if (status != CL_SUCCESS) {
        launch_overlap::finish(ticket);
        if (resource_failure_of(status) == ResourceFailure::out_of_memory) {
            throw resource_error(ResourceFailure::out_of_memory,
                                 "not enough memory to run " + f.kernel_name + " (OpenCL error " +
                                     std::to_string(status) + ")");
        }
        throw std::runtime_error("Unable to enqueue kernel: " + f.kernel_name + " error code: " + std::to_string(status));
    }
    launch_overlap::finish_on_completion(event, ticket);
    ++g_launches;
    f.encoder->release_bound_memory();
    if (!wait) {
        clReleaseEvent(event);
        event = nullptr;
    }
    return {event, start};
}

// Outside the launch mutex: launches stay serialised, but another thread may launch while this
// one waits for its kernel.
void Function::wait_for(const Launched& launched) const {
    if (launched.event == nullptr) {
        return;
    }
    cl_event event = static_cast<cl_event>(launched.event);
    queue_hold::release(command_->queue());
    const cl_int status = clWaitForEvents(1, &event);
    clReleaseEvent(event);
    if (status != CL_SUCCESS) {
        throw std::runtime_error("Unable to waiting execution of kernel: " + function_->kernel_name +
                                 " error code: " + std::to_string(status));
    }
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - launched.start;
    std::lock_guard lock(launch_mutex());
    if (g_launch_observer) {
        g_launch_observer(function_->kernel_name, elapsed.count());
    }
}

const std::string& Function::get_name() const {
    return function_->kernel_name;
}

const void* Function::get_kernel_handle() const {
    return function_->kernel;
}

const std::string& Function::get_library_path() const {
    return function_->library_path;
}

} // namespace lumivant
