#pragma once
// Keeps PoCL's cache of loaded work-group functions consistent when kernels run from several
// threads at once.
//
// PoCL's CPU device keeps one loaded work-group function per kernel and local size, made for the
// widest grid launched so far, and loads another when a launch needs a wider grid. When a launch
// finishes, PoCL looks the function up again by kernel and local size only and takes the first
// one it finds; if a wider one was loaded while an older launch of the same kernel was still
// running, the two finishing launches both count down the newer entry and PoCL aborts (its
// ref_count assertion). So a launch wider than any before of its kernel and local size runs alone
// among the launches of that kernel: it waits for them to finish, and they wait for it. Launches
// that do not widen overlap freely, as before.
//
//   const auto ticket = launch_overlap::admit(program_key, name, local, widest_dimension);
//   enqueue(&event) ... launch_overlap::finish_on_completion(event, ticket);
#include <cstddef>
#include <cstdint>
#include <string>

namespace lumivant::launch_overlap {

struct Ticket {
    void* kernel = nullptr; // the per-name record; opaque to callers
    bool alone = false;
};

// Waits until the launch may be enqueued and counts it as running. Call right before enqueueing.
Ticket admit(std::uint64_t program_key, const std::string& kernel_name, const std::size_t local[3],
             std::size_t widest_dimension);
// Ends the launch's count now (when the enqueue failed).
void finish(const Ticket& ticket);
// Ends the launch's count when the event (a cl_event) completes; the caller keeps its reference.
// If the callback cannot be set, waits for the event here.
void finish_on_completion(void* event, const Ticket& ticket);

} // namespace lumivant::launch_overlap
