#pragma once
// For tests of work shared between the queues of one context: holds a command queue back. While
// a queue is held, every kernel launched on it waits in the driver until a launch of that queue is
// waited for (or the hold ends), so another queue that reads what the held queue writes, without
// waiting for it first, reads it unwritten, every time.
//
//   {
//       queue_hold::Hold hold(baking_queue);
//       ... bake on baking_queue, then read on another queue of the context ...
//   } // the held work runs, and the queue is finished
#include <memory>

namespace lumivant::queue_hold {

class Hold {
public:
    explicit Hold(const void* command_queue);
    // Lets the held launches run and waits for the queue to finish them.
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    const void* queue_;
};

// The event (a cl_event) a launch on `command_queue` must wait for; null while it is not held.
// The hold keeps its reference.
void* gate(const void* command_queue);

// Ends the hold of `command_queue`, if any: a launch of it is about to be waited for.
void release(const void* command_queue);

} // namespace lumivant::queue_hold
