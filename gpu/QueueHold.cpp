/*
 * Holds a queue back with an OpenCL user event, its gate, kept in a process-wide map by queue
 * address. Launches fetch the gate and wait on it; completing the event lets them run.
 */
#include "gpu/QueueHold.h"

#include "gpu/QueueContext.h"

#include <CL/cl.h>

#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>

namespace lumivant::queue_hold {

namespace {

struct Holds {
    std::mutex mutex;
    std::map<const void*, cl_event> gates;
    std::atomic<bool> any{false}; // spares every launch the lock while nothing is held
};

// Allocated once and never destroyed, so it can still be used while other statics are being torn
// down.
Holds& holds() {
    static auto* instance = new Holds();
    return *instance;
}

// The caller holds the mutex. The event is completed before its reference is dropped, since
// afterwards nothing here could open the gate.
void release_locked(Holds& h, const void* command_queue) {
    const auto found = h.gates.find(command_queue);
    if (found == h.gates.end()) return;
    clSetUserEventStatus(found->second, CL_COMPLETE);
    clReleaseEvent(found->second);
    h.gates.erase(found);
    h.any = !h.gates.empty();
}

} // namespace

Hold::Hold(const void* command_queue) : queue_(command_queue) {
    cl_int status = CL_SUCCESS;
    cl_event gate = clCreateUserEvent(static_cast<cl_context>(const_cast<void*>(queue_context(command_queue))), &status);
    if (status != CL_SUCCESS) throw std::runtime_error("cannot hold a queue: OpenCL error " + std::to_string(status));
    auto& h = holds();
    std::lock_guard lock(h.mutex);
    // A second hold of the same queue first opens the earlier gate; overwriting it would leave its
    // launches waiting forever.
    release_locked(h, command_queue);
    h.gates[command_queue] = gate;
    h.any = true;
}

Hold::~Hold() {
    // The gate must open before clFinish, which would otherwise wait without end for the held
    // launches.
    release(queue_);
    clFinish(static_cast<cl_command_queue>(const_cast<void*>(queue_)));
}

void* gate(const void* command_queue) {
    auto& h = holds();
    if (!h.any) return nullptr;
    std::lock_guard lock(h.mutex);
    const auto found = h.gates.find(command_queue);
    return found != h.gates.end() ? found->second : nullptr;
}

void release(const void* command_queue) {
    auto& h = holds();
    if (!h.any) return;
    std::lock_guard lock(h.mutex);
    release_locked(h, command_queue);
}

} // namespace lumivant::queue_hold
