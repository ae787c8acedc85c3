#include "gpu/LaunchOverlap.h"

#include <CL/cl.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

namespace lumivant::launch_overlap {

namespace {

struct KernelLaunches {
    bool alone_running = false;
    // Queues that launched the kernel since its last widening launch, each retained once.
    std::vector<cl_command_queue> queues;
};

// Never destroyed: PoCL's threads may finish a launch while statics are destroyed. The mutex is
// never held around an OpenCL call that waits or completes events, so completion callbacks cannot
// deadlock.
struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, KernelLaunches> kernels;
    std::map<std::tuple<std::uint64_t, std::string, std::size_t, std::size_t, std::size_t>, std::size_t> widest;
};

State& state() {
    static State* instance = new State();
    return *instance;
}

void note_queue(KernelLaunches& launches, const void* queue) {
    if (queue == nullptr) return;
    auto* q = static_cast<cl_command_queue>(const_cast<void*>(queue));
    if (std::find(launches.queues.begin(), launches.queues.end(), q) != launches.queues.end()) return;
    clRetainCommandQueue(q);
    launches.queues.push_back(q);
}

struct Pending {
    Ticket ticket;
};

void CL_CALLBACK on_complete(cl_event, cl_int, void* user_data) {
    auto* pending = static_cast<Pending*>(user_data);
    finish(pending->ticket);
    delete pending;
}

} // namespace

Ticket admit(std::uint64_t program_key, const std::string& kernel_name, const std::size_t local[3],
             std::size_t widest_dimension, const void* queue) {
    auto& s = state();
    std::unique_lock lock(s.mutex);
    auto& launches = s.kernels[kernel_name];
    s.changed.wait(lock, [&] { return !launches.alone_running; });
    auto& widest = s.widest[{program_key, kernel_name, local[0], local[1], local[2]}];
    if (widest_dimension <= widest) {
        note_queue(launches, queue);
        return {&launches, false};
    }
    widest = widest_dimension;
    launches.alone_running = true;
    const std::vector<cl_command_queue> earlier = std::exchange(launches.queues, {});
    lock.unlock();
    for (cl_command_queue q : earlier) {
        clFinish(q);
        clReleaseCommandQueue(q);
    }
    return {&launches, true};
}

void finish(const Ticket& ticket) {
    if (!ticket.alone) return;
    auto& s = state();
    {
        std::lock_guard lock(s.mutex);
        static_cast<KernelLaunches*>(ticket.kernel)->alone_running = false;
    }
    s.changed.notify_all();
}

void finish_on_completion(void* event, const Ticket& ticket) {
    if (!ticket.alone) return;
    auto* pending = new Pending{ticket};
    cl_event e = static_cast<cl_event>(event);
    if (clSetEventCallback(e, CL_COMPLETE, &on_complete, pending) != CL_SUCCESS) {
        delete pending;
        clWaitForEvents(1, &e);
        finish(ticket);
    }
}

} // namespace lumivant::launch_overlap
