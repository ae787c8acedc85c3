/*
 * Creates OpenCL buffers, placing large ones on a CPU device over memory allocated here, and ties
 * host memory to the life of the buffer over it. create_device_buffer() picks the path, fills the
 * memory and hands its ownership to keep_until_destroyed(), whose callback frees it when the
 * driver destroys the buffer. Failures are reported as OpenCL status codes.
 */
#include "gpu/LargeBuffer.h"

#include "app/LargeMemory.h"

#include <cstring>
#include <new>

namespace lumivant {

namespace {

// A failed query counts as no, which leaves the allocation to the driver.
bool works_in_host_memory(cl_device_id device) {
    cl_device_type type = 0;
    return clGetDeviceInfo(device, CL_DEVICE_TYPE, sizeof(type), &type, nullptr) == CL_SUCCESS &&
           (type & CL_DEVICE_TYPE_CPU) != 0;
}

void CL_CALLBACK release_owner(cl_mem, void* owner) { delete static_cast<std::shared_ptr<const void>*>(owner); }

} // namespace

cl_int keep_until_destroyed(cl_mem memory, std::shared_ptr<const void> owner) {
    // The callback takes only a raw pointer, so the owner moves into a heap copy that
    // release_owner deletes. If registering fails the copy is deleted here, and the owner's
    // reference is gone when this returns.
    auto* held = new std::shared_ptr<const void>(std::move(owner));
    const cl_int status = clSetMemObjectDestructorCallback(memory, release_owner, held);
    if (status != CL_SUCCESS) {
        delete held;
    }
    return status;
}

cl_int synchronise_host_memory(cl_command_queue queue, cl_mem buffer, std::size_t bytes) {
    cl_int status = CL_SUCCESS;
    void* mapped = clEnqueueMapBuffer(queue, buffer, CL_TRUE, CL_MAP_READ, 0, bytes, 0, nullptr, nullptr, &status);
    if (status != CL_SUCCESS) {
        return status;
    }
    cl_event unmapped = nullptr;
    status = clEnqueueUnmapMemObject(queue, buffer, mapped, 0, nullptr, &unmapped);
    if (status == CL_SUCCESS) {
        // The unmap is only queued by the call above; waiting for it means no mapping is left open
        // on return.
        status = clWaitForEvents(1, &unmapped);
        clReleaseEvent(unmapped);
    }
    return status;
}

cl_mem create_device_buffer(cl_context context, cl_device_id device, cl_mem_flags flags, std::size_t bytes,
                            const void* host, cl_int* status) {
    // A buffer with CL_MEM_USE_HOST_PTR already lies over the caller's memory and must stay there.
    const bool own_memory = bytes >= kLargeAllocationBytes && (flags & CL_MEM_USE_HOST_PTR) == 0 &&
                            works_in_host_memory(device);
    if (!own_memory) {
        return clCreateBuffer(context, flags, bytes, const_cast<void*>(host), status);
    }
    std::shared_ptr<void> memory;
    try {
        memory = allocate_large(bytes);
    } catch (const std::bad_alloc&) {
        *status = CL_MEM_OBJECT_ALLOCATION_FAILURE;
        return nullptr;
    }
    // Copied by hand because OpenCL does not allow CL_MEM_COPY_HOST_PTR together with the
    // CL_MEM_USE_HOST_PTR set below.
    if ((flags & CL_MEM_COPY_HOST_PTR) != 0 && host != nullptr) {
        std::memcpy(memory.get(), host, bytes);
    }
    // The memory is the host's already; the host-access hints do not combine with it.
    const cl_mem_flags own_flags = (flags & ~(CL_MEM_COPY_HOST_PTR | CL_MEM_ALLOC_HOST_PTR | CL_MEM_HOST_NO_ACCESS |
                                              CL_MEM_HOST_READ_ONLY | CL_MEM_HOST_WRITE_ONLY)) |
                                   CL_MEM_USE_HOST_PTR;
    cl_mem buffer = clCreateBuffer(context, own_flags, bytes, memory.get(), status);
    if (buffer == nullptr || *status != CL_SUCCESS) {
        return buffer;
    }
    *status = keep_until_destroyed(buffer, std::move(memory));
    // The failed registration has already freed the memory, so the buffer over it must not reach
    // the caller.
    if (*status != CL_SUCCESS) {
        clReleaseMemObject(buffer);
        return nullptr;
    }
    return buffer;
}

} // namespace lumivant
