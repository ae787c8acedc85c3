/*
 * Creates, wraps and reads back OpenCL buffers behind the MemoryHolder interface. The static Make
 * overloads all end in one of the two constructors of opencl::MemoryHolder: one allocates and
 * counts a new buffer, the other takes a reference to an existing one. Either way the object owns
 * exactly one reference, which its destructor gives up. Construction reports failure by throwing,
 * reading by returning an Error.
 */
#include "gpu/MemoryHolder.h"

#include "gpu/LargeBuffer.h"
#include "gpu/ResourceFailure.h"
#include "gpu/opencl/Context.h"

#include <stdexcept>
#include <string>

namespace lumivant {

std::atomic<std::uint8_t> use_shared_memory{0};

namespace {
// Only ever grows, so the allocations of a run are the difference between two readings.
std::atomic<std::uint64_t> g_device_allocations{0};
}

std::uint64_t device_allocation_count() { return g_device_allocations.load(); }

void count_device_allocation() { ++g_device_allocations; }

namespace opencl {

class MemoryHolder final : public lumivant::MemoryHolder, private Context {
public:
    MemoryHolder(const void* queue, const void* host, std::uint64_t length, int mem_flags) : Context(queue), length_(length) {
        if (length == 0) {
            throw std::runtime_error("Device memory could not be allocated with size: 0");
        }
        // Host data takes precedence over bit 8: with a host pointer the buffer is filled at
        // creation and stays readable. Without one, mem_flags 8 gives a buffer that OpenCL refuses
        // to read back, so get_contents returns io_failed on it, while mem_flags 1 leaves reading
        // allowed.
        cl_mem_flags flags = CL_MEM_READ_WRITE;
        if (host != nullptr) {
            flags |= CL_MEM_COPY_HOST_PTR;
        } else if (mem_flags & 8) {
            flags |= CL_MEM_HOST_NO_ACCESS;
        }
        if (use_shared_memory != 0) {
            flags |= CL_MEM_ALLOC_HOST_PTR;
        }
        cl_int status = CL_SUCCESS;
        memory_ = create_device_buffer(context(), device(), flags, length, host, &status);
        set_last_error(status);
        if (status != CL_SUCCESS || memory_ == nullptr) {
            memory_ = nullptr;
            // Running out of memory gets its own kind of error, so that a caller can tell it from
            // other failures; both messages begin with the same words.
            if (resource_failure_of(status) == ResourceFailure::out_of_memory) {
                throw resource_error(ResourceFailure::out_of_memory,
                                     "Device memory could not be allocated with size: " + std::to_string(length) +
                                         ": " + not_enough_memory_text("a device buffer", length) +
                                         " (OpenCL error " + std::to_string(status) + ")");
            }
            throw std::runtime_error("Device memory could not be allocated with size: " + std::to_string(length));
        }
        count_device_allocation();
    }

    // The wrapped buffer is retained so that it outlives every use of the wrapper.
    MemoryHolder(const void* queue, const void* buffer) : Context(queue) {
        cl_mem handle = static_cast<cl_mem>(const_cast<void*>(buffer));
        cl_mem_object_type type = 0;
        if (handle == nullptr || clGetMemObjectInfo(handle, CL_MEM_TYPE, sizeof(type), &type, nullptr) != CL_SUCCESS) {
            throw std::runtime_error("Device memory could not bind with device handler object");
        }
        // Images are memory objects too and pass the query above, so the type has to be checked
        // separately.
        if (type != CL_MEM_OBJECT_BUFFER) {
            throw std::runtime_error("Device memory is not a memory object");
        }
        std::size_t size = 0;
        if (clGetMemObjectInfo(handle, CL_MEM_SIZE, sizeof(size), &size, nullptr) != CL_SUCCESS) {
            throw std::runtime_error("Device memory could not get memory size");
        }
        // Retained only after everything that can throw: a constructor that throws never runs its
        // destructor, and the reference would never be released.
        clRetainMemObject(handle);
        memory_ = handle;
        length_ = size;
    }

    ~MemoryHolder() override {
        if (memory_ != nullptr) {
            clReleaseMemObject(memory_);
        }
    }

    std::uint64_t get_length() const override { return length_; }
    const void* get_memory() const override { return memory_; }
    void* get_memory() override { return memory_; }
    // The address points into this object, in the form clSetKernelArg expects, and is valid only
    // as long as the holder lives.
    const void* get_pointer() const override { return memory_ != nullptr ? &memory_ : nullptr; }
    void* get_pointer() override { return memory_ != nullptr ? &memory_ : nullptr; }

    Error get_contents(void* host, std::uint64_t length) const override {
        if (memory_ == nullptr) {
            return {error_code::buffer_missing, "Memory object is null"};
        }
        // A larger target is fine and is filled only in part: for a buffer of 100 bytes, a length
        // of 64 is refused and one of 256 receives 100 bytes.
        if (host == nullptr || length < length_) {
            return {error_code::buffer_missing, "Buffer length not enough to copy memory object"};
        }
        // CL_TRUE makes the call wait until the bytes have arrived, so the caller may use or free
        // host as soon as it returns.
        cl_int status = clEnqueueReadBuffer(queue(), memory_, CL_TRUE, 0, length_, host, 0, nullptr, nullptr);
        set_last_error(status);
        if (status != CL_SUCCESS) {
            return {error_code::io_failed, "Memory could not be read"};
        }
        return {};
    }
    using lumivant::MemoryHolder::get_contents;

private:
    cl_mem memory_ = nullptr;
    std::uint64_t length_ = 0;
};

} // namespace opencl

// The vector is resized before the read and keeps that size when the read fails, so check the
// Error before using the bytes.
Error MemoryHolder::get_contents(std::vector<std::uint8_t>& bytes) const {
    bytes.resize(get_length());
    return get_contents(bytes.data(), bytes.size());
}

std::shared_ptr<MemoryHolder> MemoryHolder::Make(const void* command_queue, const void* host, std::uint64_t length,
                                                 int mem_flags) {
    return std::make_shared<opencl::MemoryHolder>(command_queue, host, length, mem_flags);
}

std::shared_ptr<MemoryHolder> MemoryHolder::Make(const void* command_queue, std::uint64_t length) {
    return Make(command_queue, nullptr, length, 1);
}

std::shared_ptr<MemoryHolder> MemoryHolder::Make(const void* command_queue, const void* buffer) {
    return std::make_shared<opencl::MemoryHolder>(command_queue, buffer);
}

// For a wrapped buffer desc.length and desc.mem_flags are ignored; the length comes from the
// buffer itself.
std::shared_ptr<MemoryHolder> MemoryHolder::Make(const MemoryDesc& desc, const void* command_queue, const void* pointer) {
    if (desc.type == 0) {
        return Make(command_queue, pointer, desc.length, desc.mem_flags);
    }
    return Make(command_queue, pointer);
}

} // namespace lumivant
