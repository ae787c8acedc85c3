#pragma once
// What is kept by a command queue's address is forgotten when the device pool releases the queue:
// a queue made later may get the same address, in another context, and must not find a kernel or
// memory of the released one. Thread-safe.
#include <functional>

namespace lumivant::queue_release {

// From now on, for the rest of the process, `forget` is called with every queue the pool releases,
// just before it goes. So whatever `forget` uses must live for the process too; it must not
// release a queue itself.
void forget_on_release(std::function<void(const void* queue)> forget);

// Called by the pool for each queue it is about to release.
void released(const void* queue);

} // namespace lumivant::queue_release
