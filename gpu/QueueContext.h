#pragma once
// The OpenCL context a command queue belongs to. Memory objects belong to a context, not to a
// queue: a texture made through one queue binds to kernels of every queue of its context.
namespace lumivant {

// The queue's context; null when the queue cannot be read (null or released).
const void* queue_context(const void* command_queue);

} // namespace lumivant
