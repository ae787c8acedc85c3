/*
 * Keeps OpenCL contexts alive and lends their command queues out one at a time. Construction makes
 * one entry per device, each with a context and sixteen queues. A request marks a free queue of a
 * matching entry busy, and adds a further entry when none is free; giving the queue back clears
 * the mark. Entries stay until the pool's state is destroyed. Callers get raw handles without a
 * reference of their own, so a queue must not be used after that.
 */
#include "gpu/DeviceCache.h"

#include "gpu/ClHelper.h"
#include "gpu/QueueRelease.h"

#include <CL/cl.h>

#include <array>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>

namespace lumivant {

namespace opencl {

// Owns one queue and its busy mark. Copying is deleted because two owners would release the same
// handle twice. The mark is guarded by the mutex of the entry that holds the item.
struct gpu_command_queue_item {
    bool busy = false;
    cl_command_queue queue = nullptr;

    explicit gpu_command_queue_item(cl_command_queue q) : queue(q) {}
    gpu_command_queue_item(const gpu_command_queue_item&) = delete;
    gpu_command_queue_item& operator=(const gpu_command_queue_item&) = delete;
    ~gpu_command_queue_item() {
        if (queue != nullptr) {
            // What is kept for the queue goes with it (a later queue may get its address).
            queue_release::released(queue);
            clReleaseCommandQueue(queue);
        }
    }
};

struct gpu_device_item {
    static constexpr int kQueueCount = 16;

    std::shared_ptr<clHelper::Device> device;
    cl_context context = nullptr;
    std::vector<std::shared_ptr<gpu_command_queue_item>> queues;
    std::mutex mutex;

    explicit gpu_device_item(std::shared_ptr<clHelper::Device> dev) : device(std::move(dev)) {
        cl_int status = CL_SUCCESS;
        context = clCreateContext(nullptr, 1, &device->id, nullptr, nullptr, &status);
        if (status != CL_SUCCESS || context == nullptr) {
            context = nullptr;
            throw std::runtime_error("Unable to create new OpenCL context for device: " + device->name);
        }
        for (int i = 0; i < kQueueCount; ++i) {
            cl_command_queue queue = clCreateCommandQueueWithProperties(context, device->id, nullptr, &status);
            if (status != CL_SUCCESS || queue == nullptr) {
                // The destructor does not run for an object whose constructor throws, so the
                // context would leak without this call.
                release();
                throw std::runtime_error("Unable to create new OpenCL command queue for device: " + device->name);
            }
            queues.push_back(std::make_shared<gpu_command_queue_item>(queue));
        }
    }
    gpu_device_item(const gpu_device_item&) = delete;
    gpu_device_item& operator=(const gpu_device_item&) = delete;
    ~gpu_device_item() { release(); }

    // Can run more than once, as the context is nulled and the list emptied. Releasing the context
    // first is allowed: OpenCL keeps it alive until the queues attached to it are released too.
    void release() {
        if (context != nullptr) {
            clReleaseContext(context);
            context = nullptr;
        }
        queues.clear();
    }

    // Hands out the first free queue in list order. Test and mark happen under one lock, so two
    // threads cannot get the same queue. Null means that all sixteen are out.
    cl_command_queue take() {
        std::lock_guard lock(mutex);
        for (auto& item : queues) {
            if (!item->busy) {
                item->busy = true;
                return item->queue;
            }
        }
        return nullptr;
    }

    enum class Return { foreign, freed, not_busy };
    Return give_back(const void* queue) {
        std::lock_guard lock(mutex);
        for (auto& item : queues) {
            if (item->queue == queue) {
                if (!item->busy) {
                    return Return::not_busy;
                }
                item->busy = false;
                return Return::freed;
            }
        }
        return Return::foreign;
    }

    // Needs no lock: the list and its handles do not change between construction and release, only
    // the busy marks do.
    bool holds(const void* queue) const {
        for (const auto& item : queues) {
            if (item->queue == queue) {
                return true;
            }
        }
        return false;
    }
};

} // namespace opencl

namespace impl {

class gpu_device_cache {
public:
    gpu_device_cache() {
        devices = clHelper::allDevices();
        for (const auto& device : devices) {
            entries.push_back(std::make_shared<opencl::gpu_device_item>(device));
        }
    }

    // Entries only grow; scans take the shared lock, growth the exclusive one. An entry's own
    // mutex is only ever taken inside, so the two never wait on each other in reverse order.
    mutable std::shared_mutex entries_mutex;
    std::vector<std::shared_ptr<opencl::gpu_device_item>> entries;
    // Filled once at construction and not changed afterwards, so it is read without a lock.
    std::vector<std::shared_ptr<clHelper::Device>> devices;
};

} // namespace impl

gpu_device_cache::gpu_device_cache() : impl_(std::make_shared<impl::gpu_device_cache>()) {}

gpu_device_cache::~gpu_device_cache() = default;

std::uint32_t gpu_device_cache::device_kind(const void* device) {
    if (device == nullptr) {
        return device_kind::other;
    }
    const auto* record = static_cast<const clHelper::Device*>(device);
    cl_device_type type = 0;
    if (record->id == nullptr || clGetDeviceInfo(record->id, CL_DEVICE_TYPE, sizeof(type), &type, nullptr) != CL_SUCCESS) {
        return device_kind::other;
    }
    // The whole type is compared, not single bits, so a device that reports a further bit beside
    // GPU or CPU counts as other.
    if (type == CL_DEVICE_TYPE_GPU) {
        return device_kind::gpu;
    }
    if (type == CL_DEVICE_TYPE_CPU) {
        return device_kind::cpu;
    }
    return device_kind::other;
}

std::vector<const void*> gpu_device_cache::get_device_list(std::uint32_t kind_mask) const {
    std::vector<const void*> result;
    for (const auto& device : impl_->devices) {
        if ((device_kind(device.get()) & kind_mask) != 0) {
            result.push_back(device.get());
        }
    }
    return result;
}

std::vector<const void*> gpu_device_cache::get_device_list() const {
    return get_device_list(device_kind::gpu | device_kind::cpu);
}

const void* gpu_device_cache::get_device(std::uint64_t id) const {
    std::shared_lock lock(impl_->entries_mutex);
    for (const auto& entry : impl_->entries) {
        if (entry->device && entry->device->id != nullptr && device_id(entry->device.get()) == id) {
            return entry->device.get();
        }
    }
    return nullptr;
}

const void* gpu_device_cache::get_default_device() const {
    std::shared_lock lock(impl_->entries_mutex);
    // The newest entry decides: at first the device enumerated last, after growth the device whose
    // context was added last.
    return impl_->entries.empty() ? nullptr : impl_->entries.back()->device.get();
}

// With sixteen queues of a device out, the next call adds an entry, so two queues of one device
// can belong to different contexts, which do not share memory objects.
const void* gpu_device_cache::get_command_queue(std::uint64_t id) {
    {
        // Shared is enough, as the scan changes only busy marks, which each entry guards itself.
        // The lock must be gone before the exclusive one below is taken, or the thread would block
        // itself.
        std::shared_lock lock(impl_->entries_mutex);
        for (const auto& entry : impl_->entries) {
            if (entry->device && entry->device->id != nullptr && device_id(entry->device.get()) == id) {
                if (cl_command_queue queue = entry->take()) {
                    return queue;
                }
            }
        }
    }
    std::shared_ptr<clHelper::Device> device;
    for (const auto& candidate : impl_->devices) {
        if (device_id(candidate.get()) == id) {
            device = candidate;
            break;
        }
    }
    if (!device) {
        return nullptr;
    }
    // Made outside the lock (context creation is slow); a failure leaves the entries unchanged.
    auto entry = std::make_shared<opencl::gpu_device_item>(device);
    // Taken before the entry joins the list, so no other thread can empty it first and the result
    // is not null. Two threads that both find no free queue each add an entry of their own.
    cl_command_queue queue = entry->take();
    std::unique_lock lock(impl_->entries_mutex);
    impl_->entries.push_back(std::move(entry));
    return queue;
}

const void* gpu_device_cache::get_default_command_queue() {
    const void* device = get_default_device();
    if (device == nullptr) {
        return nullptr;
    }
    return get_command_queue(device_id(device));
}

bool gpu_device_cache::return_command_queue(const void* command_queue) {
    if (command_queue == nullptr) {
        return false;
    }
    std::shared_lock lock(impl_->entries_mutex);
    for (const auto& entry : impl_->entries) {
        switch (entry->give_back(command_queue)) {
        case opencl::gpu_device_item::Return::freed:
            return true;
        case opencl::gpu_device_item::Return::not_busy:
            // A handle belongs to one entry, so a queue that is already free ends the search,
            // while a foreign one sends it on to the next entry.
            return false;
        case opencl::gpu_device_item::Return::foreign:
            break;
        }
    }
    return false;
}

std::uint64_t gpu_device_cache::device_id(const void* device) {
    if (device == nullptr) {
        return ~std::uint64_t{0};
    }
    // The id is the value of the driver's handle, so it means something only within this process.
    return reinterpret_cast<std::uint64_t>(static_cast<const clHelper::Device*>(device)->id);
}

std::string gpu_device_cache::device_label(const void* device) {
    if (device == nullptr) {
        return "unknown";
    }
    const auto* record = static_cast<const clHelper::Device*>(device);
    return record->vendor + ": " + record->name;
}

std::size_t gpu_device_cache::context_count() const {
    std::shared_lock lock(impl_->entries_mutex);
    return impl_->entries.size();
}

const void* gpu_device_cache::context_of(const void* command_queue) const {
    std::shared_lock lock(impl_->entries_mutex);
    for (const auto& entry : impl_->entries) {
        if (entry->holds(command_queue)) {
            return entry->context;
        }
    }
    return nullptr;
}

} // namespace lumivant
