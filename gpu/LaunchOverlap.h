#pragma once
// Keeps PoCL's cache of loaded work-group functions consistent when kernels run from several
// threads at once.
//
// PoCL's CPU device keeps one loaded work-group function per kernel and local size, made for the
// widest grid launched so far, and loads another when a launch needs a wider grid. A launch counts
// up the first function it finds that is wide enough (moving it to the front; a new one is put at
// the front) and, when it finishes, looks its function up again by kernel and local size only and
// counts down the first one found. Launches that do not widen all count the front one up and down;
// but a wider one loaded while an older launch of the same kernel was still running is counted down
// by both finishing launches, and PoCL aborts (its ref_count assertion). So a launch wider than any
// before of its kernel and local size runs alone among the launches of that kernel:
// - before it is enqueued, every queue that launched the kernel since the last widening launch is
//   finished (queues run their commands in order: that covers every earlier launch of the kernel);
// - until it completes, launches of the kernel wait (when the driver has it load its function is
//   not known, so a launch let in earlier could count up the older function first).
// Only a widening launch needs an event and a completion callback; the others just note their
// queue. A widening launch is rare (a kernel's first launch, or its first on a larger image).
//
// admit and the enqueue must happen under one lock that every launch takes (Function's launch
// mutex): a widening launch finishes the queues of the launches admitted before it, so those must
// be on their queues by then.
//
//   const auto ticket = launch_overlap::admit(program_key, name, local, widest_dimension, queue);
//   enqueue(ticket.alone ? &event : ...) ... launch_overlap::finish_on_completion(event, ticket);
#include <cstddef>
#include <cstdint>
#include <string>

namespace lumivant::launch_overlap {

struct Ticket {
    void* kernel = nullptr; // the per-name record; opaque to callers
    bool alone = false;     // widens its kernel's grid: the caller reports its end
};

// Waits until the launch may be enqueued; a widening launch first finishes the queues of the
// kernel's earlier launches. `queue` (a cl_command_queue; may be null where nothing else runs
// on it) is noted for the next widening launch.
Ticket admit(std::uint64_t program_key, const std::string& kernel_name, const std::size_t local[3],
             std::size_t widest_dimension, const void* queue);
// Ends a widening launch now (when its enqueue failed); nothing for other launches.
void finish(const Ticket& ticket);
// Ends a widening launch when the event (a cl_event) completes; the caller keeps its reference.
// If the callback cannot be set, waits for the event here. Nothing for other launches.
void finish_on_completion(void* event, const Ticket& ticket);

} // namespace lumivant::launch_overlap
