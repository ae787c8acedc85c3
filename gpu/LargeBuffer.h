#pragma once
// Large device buffers on a device that works in host memory (PoCL's CPU device) are made over
// memory of our own on transparent huge pages (app/LargeMemory.h): the driver's own allocation
// would fault in 4 KiB pages on its first write, which for a 24 MP float image costs more than the
// kernel writing it. Elsewhere, and below kLargeAllocationBytes, the driver allocates as usual.
#include <CL/cl.h>

#include <cstddef>
#include <memory>

namespace lumivant {

// clCreateBuffer with the same flags and contents (`host` is copied when flags hold
// CL_MEM_COPY_HOST_PTR).
cl_mem create_device_buffer(cl_context context, cl_device_id device, cl_mem_flags flags, std::size_t bytes,
                            const void* host, cl_int* status);

// Keeps `owner` alive until the driver destroys `memory`: launches still queued may use a buffer
// after our last release of it, and with it the host memory it lies over.
cl_int keep_until_destroyed(cl_mem memory, std::shared_ptr<const void> owner);

// The host memory under a buffer made over it (CL_MEM_USE_HOST_PTR) made current with what the
// device wrote: a blocking map of its first `bytes` (no copy where the device works in host
// memory) and its unmap.
cl_int synchronise_host_memory(cl_command_queue queue, cl_mem buffer, std::size_t bytes);

} // namespace lumivant
