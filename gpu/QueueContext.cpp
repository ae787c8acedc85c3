/*
 * Asks OpenCL for the queue's context. The query adds no reference, so the caller must not release
 * the result.
 */
#include "gpu/QueueContext.h"

#include <CL/cl.h>

namespace lumivant {

const void* queue_context(const void* command_queue) {
    if (command_queue == nullptr)
        return nullptr;
    cl_context context = nullptr;
    auto* queue = static_cast<cl_command_queue>(const_cast<void*>(command_queue));
    if (clGetCommandQueueInfo(queue, CL_QUEUE_CONTEXT, sizeof(context), &context, nullptr) != CL_SUCCESS)
        return nullptr;
    return context;
}

} // namespace lumivant
