#pragma once
// The pool of OpenCL contexts and command queues of every device. A queue is handed out to one
// caller at a time; when all 16 queues of a device are busy the pool grows by another context.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumivant {

namespace impl {
class gpu_device_cache;
}

// Device kind bits of the pool (not the OpenCL values).
namespace device_kind {
inline constexpr std::uint32_t gpu = 2;
inline constexpr std::uint32_t cpu = 4;
inline constexpr std::uint32_t other = 8;
} // namespace device_kind

class gpu_device_cache {
public:
    // Enumerates every device and makes one context with 16 queues per device. Throws
    // std::runtime_error when enumeration, a context or a queue fails; no partial pool remains.
    gpu_device_cache();
    virtual ~gpu_device_cache();

    virtual std::vector<const void*> get_device_list(std::uint32_t kind_mask) const;
    virtual std::vector<const void*> get_device_list() const; // GPU and CPU devices
    virtual const void* get_device(std::uint64_t device_id) const;
    virtual const void* get_default_device() const;
    // A free queue of the device, marked busy; null when the id names no device.
    virtual const void* get_command_queue(std::uint64_t device_id);
    virtual const void* get_default_command_queue();
    // Frees a queue that was handed out; false for a queue the pool did not make or that is not busy.
    virtual bool return_command_queue(const void* command_queue);

    // The numeric OpenCL device id of a device handle; all ones for null.
    static std::uint64_t device_id(const void* device);
    // "<vendor>: <name>", or "unknown" for null.
    static std::string device_label(const void* device);
    // The pool's kind bit of a device handle (2 GPU, 4 CPU, 8 anything else).
    static std::uint32_t device_kind(const void* device);

    // Number of device contexts (grows when a device runs out of free queues).
    std::size_t context_count() const;
    // The OpenCL context of the entry that made a queue; null for a foreign queue.
    const void* context_of(const void* command_queue) const;

private:
    std::shared_ptr<impl::gpu_device_cache> impl_;
};

} // namespace lumivant
