#pragma once
// A block of device memory bound to one command queue: made empty, filled from host data, or
// wrapped around an existing OpenCL buffer.
#include "gpu/Error.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace lumivant {

// When set, new buffers and textures are allocated in host-visible memory. Written by the
// processing side before a run, read at each allocation.
extern std::atomic<std::uint8_t> use_shared_memory;

// Device buffers and textures the library has created in this process (wrappers not counted).
std::uint64_t device_allocation_count();
void count_device_allocation();

struct MemoryDesc {
    std::uint64_t length = 0;
    int type = 0;      // 0: the pointer is host data to copy; otherwise an existing device buffer
    int mem_flags = 1; // 8: the host never accesses the buffer
};

class MemoryHolder : public std::enable_shared_from_this<MemoryHolder> {
public:
    virtual std::uint64_t get_length() const = 0;
    virtual const void* get_memory() const = 0;
    virtual void* get_memory() = 0;
    // Address of the stored handle, null when there is none.
    virtual const void* get_pointer() const = 0;
    virtual void* get_pointer() = 0;
    // Blocking read of the whole buffer; 603 for a missing or short target, 400 for a failed read.
    virtual Error get_contents(void* host, std::uint64_t length) const = 0;
    virtual Error get_contents(std::vector<std::uint8_t>& bytes) const;
    virtual ~MemoryHolder() = default;

    // A new buffer; host data, when given, fills it. Throws std::runtime_error
    // "Device memory could not be allocated with size: <n>".
    static std::shared_ptr<MemoryHolder> Make(const void* command_queue, const void* host, std::uint64_t length,
                                              int mem_flags);
    static std::shared_ptr<MemoryHolder> Make(const void* command_queue, std::uint64_t length);
    // Wraps an existing buffer (retained for the wrapper's lifetime).
    static std::shared_ptr<MemoryHolder> Make(const void* command_queue, const void* buffer);
    static std::shared_ptr<MemoryHolder> Make(const MemoryDesc& desc, const void* command_queue, const void* pointer);
};

} // namespace lumivant
