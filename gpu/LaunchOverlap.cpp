/*
 * Counts the running launches of each kernel name and makes a launch wait when it may not overlap
 * them. admit() blocks until the launch fits and counts it; finish(), called directly or from the
 * event's completion callback, takes it off and wakes the waiters. Each admitted ticket must be
 * finished exactly once, or later launches of that kernel can wait forever.
 */
#include "gpu/LaunchOverlap.h"

#include <CL/cl.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <tuple>

namespace lumivant::launch_overlap {

namespace {

struct KernelLaunches {
    int running = 0;
    bool alone_running = false;
};

// Never destroyed: PoCL's threads may finish a launch while statics are destroyed. The mutex is
// only held briefly and never around an OpenCL call, so completion callbacks cannot deadlock.
struct State {
    std::mutex mutex;
    std::condition_variable changed;
    // Tickets point into this map: entries are never erased, and std::map keeps their addresses
    // when others are added.
    std::map<std::string, KernelLaunches> kernels;
    std::map<std::tuple<std::uint64_t, std::string, std::size_t, std::size_t, std::size_t>, std::size_t> widest;
};

State& state() {
    static State* instance = new State();
    return *instance;
}

struct Pending {
    Ticket ticket;
};

// The event's status is ignored, so a launch that ended in an error is counted off too.
void CL_CALLBACK on_complete(cl_event, cl_int, void* user_data) {
    auto* pending = static_cast<Pending*>(user_data);
    finish(pending->ticket);
    delete pending;
}

} // namespace

Ticket admit(std::uint64_t program_key, const std::string& kernel_name, const std::size_t local[3],
             std::size_t widest_dimension) {
    auto& s = state();
    std::unique_lock lock(s.mutex);
    auto& launches = s.kernels[kernel_name];
    auto& widest = s.widest[{program_key, kernel_name, local[0], local[1], local[2]}];
    // The widest starts at 0, so widths 4000, 3000, 6000 in turn give alone, shared, alone.
    Ticket ticket{&launches, widest_dimension > widest};
    if (ticket.alone) {
        s.changed.wait(lock, [&] { return launches.running == 0; });
        // The lock was released during the wait and a wider launch may have come through, so the
        // maximum is taken again.
        widest = std::max(widest, widest_dimension);
        launches.alone_running = true;
    } else {
        s.changed.wait(lock, [&] { return !launches.alone_running; });
    }
    ++launches.running;
    return ticket;
}

void finish(const Ticket& ticket) {
    auto& s = state();
    {
        std::lock_guard lock(s.mutex);
        auto* launches = static_cast<KernelLaunches*>(ticket.kernel);
        --launches->running;
        if (ticket.alone) {
            launches->alone_running = false;
        }
    }
    // Waiters of all kernels share this condition; waking just one might pick a thread that still
    // has to wait.
    s.changed.notify_all();
}

void finish_on_completion(void* event, const Ticket& ticket) {
    auto* pending = new Pending{ticket};
    cl_event e = static_cast<cl_event>(event);
    if (clSetEventCallback(e, CL_COMPLETE, &on_complete, pending) != CL_SUCCESS) {
        // The callback will not run, so its record is freed and the launch finished on this
        // thread.
        delete pending;
        clWaitForEvents(1, &e);
        finish(ticket);
    }
}

} // namespace lumivant::launch_overlap
