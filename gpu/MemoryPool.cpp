#include "gpu/MemoryPool.h"

#include "app/EnvironmentSwitch.h"
#include "app/Log.h"
#include "gpu/HostTexture.h"
#include "gpu/MemoryHolder.h"
#include "gpu/QueueRelease.h"
#include "gpu/TexelLayout.h"
#include "gpu/TextureHolder.h"
#include "gpu/TextureStorage.h"

#include <CL/cl.h>

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <unordered_map>
#include <vector>

namespace lumivant {

namespace {

using Clock = std::chrono::steady_clock;

struct Entry {
    bool is_texture = true;
    TextureDesc desc;        // textures
    std::uint64_t bytes = 0; // also the key of a buffer
    bool shared_memory = false;
    std::shared_ptr<TextureHolder> texture;
    std::shared_ptr<MemoryHolder> buffer;
    void* host = nullptr;      // the host memory the device works in, where the pool may lay other textures
    std::uint64_t capacity = 0; // its bytes
    bool in_use = false;
    Clock::time_point last_use;
    std::uint64_t last_request = 0; // the queue's request count when it was last handed out
};

struct Bucket {
    cl_context context = nullptr;
    std::optional<std::uint64_t> unused_limit; // this queue's own limit, over its own entries
    bool work = false;                          // a work queue (MemoryPool::set_work_queue)
    bool forgotten = false;                     // its queue is gone: the record goes with its last lease
    std::uint64_t device_memory = 0;
    bool host_memory = false; // the device works in the host's memory (a CPU device)
    std::list<Entry> entries; // nodes stay put while leased
    std::uint64_t requests = 0; // textures and buffers asked of this queue so far
    std::uint64_t held = 0;     // bytes of its entries, in use and unused
    std::uint64_t peak = 0;     // the most held at once since the last reset_peak
    MemoryPool::Stats counts; // allocations, reuses and releases; the byte totals are summed on demand
};

// Released memory is destroyed outside the pool's lock: freeing a large block takes long.
struct Victims {
    std::vector<std::shared_ptr<TextureHolder>> textures;
    std::vector<std::shared_ptr<MemoryHolder>> buffers;
    std::uint64_t bytes = 0;

    void take(Bucket& bucket, std::list<Entry>::iterator entry) {
        bytes += entry->bytes;
        bucket.held -= entry->bytes;
        if (entry->texture) textures.push_back(std::move(entry->texture));
        if (entry->buffer) buffers.push_back(std::move(entry->buffer));
        ++bucket.counts.releases;
        bucket.entries.erase(entry);
    }
};

Bucket make_bucket(const void* queue) {
    Bucket bucket;
    auto* command_queue = static_cast<cl_command_queue>(const_cast<void*>(queue));
    clGetCommandQueueInfo(command_queue, CL_QUEUE_CONTEXT, sizeof(bucket.context), &bucket.context, nullptr);
    cl_device_id device = nullptr;
    if (clGetCommandQueueInfo(command_queue, CL_QUEUE_DEVICE, sizeof(device), &device, nullptr) == CL_SUCCESS) {
        cl_ulong size = 0;
        clGetDeviceInfo(device, CL_DEVICE_GLOBAL_MEM_SIZE, sizeof(size), &size, nullptr);
        bucket.device_memory = size;
        cl_device_type type = 0;
        clGetDeviceInfo(device, CL_DEVICE_TYPE, sizeof(type), &type, nullptr);
        bucket.host_memory = (type & CL_DEVICE_TYPE_CPU) != 0;
    }
    return bucket;
}

// The host memory a buffer (or a texture stored as one) lies over, where it was made over host
// memory; null elsewhere.
void* host_memory_of(const void* memory, std::uint64_t& capacity) {
    auto* handle = static_cast<cl_mem>(const_cast<void*>(memory));
    cl_mem_flags flags = 0;
    void* host = nullptr;
    std::size_t size = 0;
    if (handle == nullptr || clGetMemObjectInfo(handle, CL_MEM_FLAGS, sizeof(flags), &flags, nullptr) != CL_SUCCESS ||
        (flags & CL_MEM_USE_HOST_PTR) == 0 ||
        clGetMemObjectInfo(handle, CL_MEM_HOST_PTR, sizeof(host), &host, nullptr) != CL_SUCCESS ||
        clGetMemObjectInfo(handle, CL_MEM_SIZE, sizeof(size), &size, nullptr) != CL_SUCCESS) {
        return nullptr;
    }
    capacity = size;
    return host;
}

// The bytes a texture of this description needs where it can lie over host memory; 0 where it cannot.
std::uint64_t bytes_over_host(const void* queue, const TextureDesc& desc) {
    if (desc.channels != 4 || !texel_layout::stored_as_host_bytes(desc.pixel_format) ||
        texture_storage(queue) != TextureStorage::buffer) {
        return 0;
    }
    return desc.width * desc.height * desc.depth * texel_layout::kTexelBytes;
}

} // namespace

struct MemoryPool::State : std::enable_shared_from_this<MemoryPool::State> {
    Allocators allocators;
    mutable std::mutex mutex;
    std::condition_variable_any changed;
    std::uint64_t generation = 0; // bumped when the idle release must look again
    std::unordered_map<const void*, Bucket> buckets;
    std::chrono::milliseconds idle = kDefaultIdleRelease;
    std::uint64_t unused_limit = 0;

    Bucket& bucket(const void* queue) {
        auto found = buckets.find(queue);
        if (found == buckets.end()) found = buckets.emplace(queue, make_bucket(queue)).first;
        return found->second;
    }

    // A queue that is gone: called with the mutex held.
    void forget(const void* queue, Victims& victims) {
        const auto found = buckets.find(queue);
        if (found == buckets.end()) return;
        release_unused_of(found->second, 0, victims);
        if (found->second.entries.empty())
            buckets.erase(found);
        else
            found->second.forgotten = true;
    }

    std::uint64_t limit_for(const Bucket& bucket) const {
        if (unused_limit != 0) return unused_limit;
        // A CPU device reports about all of the host's memory: what it keeps unused is the process's.
        return bucket.host_memory ? bucket.device_memory / 32 : bucket.device_memory / 4;
    }

    // The unused entries of every queue of the context, least recently used first, until the
    // unused bytes are at most `keep`.
    void release_unused(cl_context context, std::uint64_t keep, Victims& victims) {
        for (;;) {
            std::uint64_t unused = 0;
            Bucket* oldest_bucket = nullptr;
            std::list<Entry>::iterator oldest;
            for (auto& [queue, b] : buckets) {
                if (b.context != context) continue;
                for (auto it = b.entries.begin(); it != b.entries.end(); ++it) {
                    if (it->in_use) continue;
                    unused += it->bytes;
                    if (oldest_bucket == nullptr || it->last_use < oldest->last_use) {
                        oldest_bucket = &b;
                        oldest = it;
                    }
                }
            }
            if (oldest_bucket == nullptr || unused <= keep) return;
            victims.take(*oldest_bucket, oldest);
        }
    }

    // The unused entries of one queue, least recently used first, until they are at most `keep`.
    static void release_unused_of(Bucket& b, std::uint64_t keep, Victims& victims) {
        for (;;) {
            std::uint64_t unused = 0;
            std::optional<std::list<Entry>::iterator> oldest;
            for (auto it = b.entries.begin(); it != b.entries.end(); ++it) {
                if (it->in_use) continue;
                unused += it->bytes;
                if (!oldest || it->last_use < (*oldest)->last_use) oldest = it;
            }
            if (!oldest || unused <= keep) return;
            victims.take(b, *oldest);
        }
    }

    void give_back(const void* queue, Entry* entry) {
        Victims victims;
        {
            std::lock_guard lock(mutex);
            entry->in_use = false;
            entry->last_use = Clock::now();
            Bucket& b = bucket(queue);
            if (b.forgotten) {
                release_unused_of(b, 0, victims);
                if (b.entries.empty()) buckets.erase(queue);
            } else if (b.unused_limit)
                release_unused_of(b, *b.unused_limit, victims);
            else if (b.work)
                release_unused_of(b, limit_for(b), victims);
            else
                release_unused(b.context, limit_for(b), victims);
            ++generation;
        }
        changed.notify_all();
    }

    // A texture of `desc` over the host memory of `entry` (marked in use), leased as the entry is:
    // the entry comes back when the texture is let go, and its memory stays until the driver has
    // destroyed the texture. Null where the texture cannot lie there.
    std::shared_ptr<TextureHolder> texture_over(const void* queue, Entry& entry, const TextureDesc& desc) {
        const std::shared_ptr<const void> memory =
            entry.texture ? std::shared_ptr<const void>(entry.texture) : std::shared_ptr<const void>(entry.buffer);
        std::shared_ptr<TextureHolder> texture;
        try {
            texture = makeTextureOverHost(queue, desc, entry.host, memory);
        } catch (const std::exception&) {
        }
        if (!texture) return nullptr;
        struct Lent {
            std::shared_ptr<const void> lease;
            std::shared_ptr<TextureHolder> texture; // let go first
        };
        auto lent = std::make_shared<Lent>(Lent{lease(queue, entry, memory), std::move(texture)});
        return std::shared_ptr<TextureHolder>(lent, lent->texture.get());
    }

    template <typename Holder>
    std::shared_ptr<Holder> lease(const void* queue, Entry& entry, const std::shared_ptr<Holder>& holder) {
        auto owner = std::shared_ptr<Entry>(
            &entry, [state = shared_from_this(), queue](Entry* e) { state->give_back(queue, e); });
        return std::shared_ptr<Holder>(owner, holder.get());
    }

    // The queue's unused entries that no request has taken for the last kStaleAfterRequests go to
    // `victims` (sizes the queue has moved on from).
    static void release_stale(Bucket& b, Victims& victims) {
        for (auto it = b.entries.begin(); it != b.entries.end();) {
            auto next = std::next(it);
            if (!it->in_use && b.requests - it->last_request > MemoryPool::kStaleAfterRequests) victims.take(b, it);
            it = next;
        }
    }

    // Counts a request on the queue: a kept entry matching it, marked in use; null when there is none.
    template <typename Matches> Entry* reuse(const void* queue, Matches matches) {
        Victims victims; // destroyed after the lock is let go
        std::lock_guard lock(mutex);
        Bucket& b = bucket(queue);
        ++b.requests;
        Entry* found = nullptr;
        for (auto& entry : b.entries) {
            if (!entry.in_use && entry.shared_memory == (use_shared_memory != 0) && matches(entry)) {
                entry.in_use = true;
                entry.last_request = b.requests;
                ++b.counts.reuses;
                found = &entry;
                break;
            }
        }
        release_stale(b, victims);
        return found;
    }

    // On a work queue, after reuse() found nothing for the same request: the smallest unused entry
    // over host memory of `bytes` to twice that, marked in use; null when there is none.
    Entry* host_memory_for(const void* queue, std::uint64_t bytes) {
        std::lock_guard lock(mutex);
        Bucket& b = bucket(queue);
        if (!b.work || bytes == 0) return nullptr;
        Entry* found = nullptr;
        for (auto& entry : b.entries)
            // Not over memory of more than twice its size: it would hold the rest unused.
            if (!entry.in_use && entry.host != nullptr && entry.capacity >= bytes && entry.capacity / 2 <= bytes &&
                (found == nullptr || entry.capacity < found->capacity))
                found = &entry;
        if (found != nullptr) {
            found->in_use = true;
            found->last_request = b.requests;
            ++b.counts.reuses;
        }
        return found;
    }

    // An entry host_memory_for() marked that serves nothing after all.
    void unmark(const void* queue, Entry& entry) {
        std::lock_guard lock(mutex);
        entry.in_use = false;
        --bucket(queue).counts.reuses;
    }

    // Before a request that nothing kept serves is allocated, at least as much unused memory is
    // released, the least recently used first: on a device that works in host memory, what the
    // device's other queues keep (the process's memory, lying idle beside this run: a queue another
    // run took meanwhile, or a background run's queue); on a work queue, then its own. So what the
    // queues keep never raises the process's peak, while a queue keeps the sizes of its own runs.
    void make_room(const void* queue, std::uint64_t bytes) {
        Victims victims; // destroyed after the lock is let go
        std::lock_guard lock(mutex);
        Bucket& b = bucket(queue);
        const auto release_oldest = [&](auto taken) {
            while (victims.bytes < bytes) {
                Bucket* owner = nullptr;
                std::list<Entry>::iterator oldest;
                for (auto& [q, other] : buckets) {
                    if (!taken(q, other)) continue;
                    for (auto it = other.entries.begin(); it != other.entries.end(); ++it)
                        if (!it->in_use && (owner == nullptr || it->last_use < oldest->last_use)) {
                            owner = &other;
                            oldest = it;
                        }
                }
                if (owner == nullptr) return;
                victims.take(*owner, oldest);
            }
        };
        if (b.host_memory)
            release_oldest([&](const void* q, const Bucket& other) { return q != queue && other.context == b.context; });
        if (b.work) release_oldest([&](const void* q, const Bucket&) { return q == queue; });
    }

    // Called after reuse() found nothing for the same request.
    Entry& add(const void* queue, Entry made) {
        std::lock_guard lock(mutex);
        Bucket& b = bucket(queue);
        ++b.counts.allocations;
        b.counts.allocated_bytes += made.bytes;
        b.held += made.bytes;
        b.peak = std::max(b.peak, b.held);
        made.in_use = true;
        made.last_request = b.requests;
        b.entries.push_back(std::move(made));
        return b.entries.back();
    }

    // Runs the allocation; when it fails, releases the unused memory of the queue's device and
    // tries once more (the second failure propagates).
    template <typename Allocate> auto allocate(const void* queue, Allocate allocate_now) {
        try {
            return allocate_now();
        } catch (const std::exception& e) {
            Victims victims;
            {
                std::lock_guard lock(mutex);
                release_unused(bucket(queue).context, 0, victims);
            }
            lumivant::log(levels::warning, "[GPU]", "Device allocation failed, released unused pool memory",
                          std::to_string(victims.bytes) + " bytes: " + e.what());
            victims = {};
            return allocate_now();
        }
    }

    void release_idle(std::stop_token stop) {
        std::unique_lock lock(mutex);
        while (!stop.stop_requested()) {
            const std::uint64_t seen = generation;
            std::optional<Clock::time_point> earliest;
            for (const auto& [queue, b] : buckets)
                for (const auto& entry : b.entries)
                    if (!entry.in_use && (!earliest || entry.last_use < *earliest)) earliest = entry.last_use;
            if (idle.count() <= 0 || !earliest) {
                changed.wait(lock, stop, [&] { return generation != seen; });
                continue;
            }
            const Clock::time_point deadline = *earliest + idle;
            if (Clock::now() < deadline) {
                changed.wait_until(lock, stop, deadline, [&] { return generation != seen; });
                continue;
            }
            Victims victims;
            const Clock::time_point cutoff = Clock::now() - idle;
            for (auto& [queue, b] : buckets)
                for (auto it = b.entries.begin(); it != b.entries.end();) {
                    auto next = std::next(it);
                    if (!it->in_use && it->last_use <= cutoff) victims.take(b, it);
                    it = next;
                }
            lock.unlock();
            victims = {};
            lock.lock();
        }
    }
};

MemoryPool::MemoryPool()
    : MemoryPool(Allocators{
          [](const void* queue, const TextureDesc& desc) { return TextureHolder::Make(queue, desc); },
          [](const void* queue, std::uint64_t length) { return MemoryHolder::Make(queue, nullptr, length, 8); }}) {}

MemoryPool::MemoryPool(Allocators allocators) : state_(std::make_shared<State>()) {
    state_->allocators = std::move(allocators);
    janitor_ = BackgroundWork::program().startService("[GPU] memory pool idle release",
                                               [state = state_](std::stop_token stop) { state->release_idle(stop); });
}

MemoryPool::~MemoryPool() = default;

MemoryPool& MemoryPool::instance() {
    // Never destroyed: memory still leased at exit belongs to queues that outlive the statics.
    static MemoryPool* pool = [] {
        auto* made = new MemoryPool();
        queue_release::forget_on_release([made](const void* queue) { made->forget(queue); });
        return made;
    }();
    // Its idle release stops before the process's other statics go.
    static const struct StopAtExit {
        ~StopAtExit() { pool->janitor_ = {}; }
    } stop_at_exit;
    return *pool;
}

std::shared_ptr<TextureHolder> MemoryPool::texture(const void* queue, const TextureDesc& desc) {
    State& s = *state_;
    // A texture kept from before the storage was forced otherwise would not bind to today's kernels.
    const TextureStorage storage = texture_storage(queue);
    if (Entry* kept = s.reuse(queue, [&](const Entry& e) {
            return e.is_texture && e.desc == desc && e.texture->get_storage() == storage;
        }))
        return s.lease(queue, *kept, kept->texture);
    if (Entry* under = s.host_memory_for(queue, bytes_over_host(queue, desc))) {
        if (auto over = s.texture_over(queue, *under, desc)) return over;
        s.unmark(queue, *under);
    }
    s.make_room(queue, desc.length());
    Entry made;
    made.is_texture = true;
    made.desc = desc;
    made.bytes = desc.length();
    made.shared_memory = use_shared_memory != 0;
    made.texture = s.allocate(queue, [&] { return s.allocators.texture(queue, desc); });
    if (made.texture->get_storage() == TextureStorage::buffer)
        made.host = host_memory_of(made.texture->get_memory(), made.capacity);
    Entry& entry = s.add(queue, std::move(made));
    return s.lease(queue, entry, entry.texture);
}

std::shared_ptr<MemoryHolder> MemoryPool::buffer(const void* queue, std::uint64_t length) {
    State& s = *state_;
    if (Entry* kept = s.reuse(queue, [&](const Entry& e) { return !e.is_texture && e.bytes == length; }))
        return s.lease(queue, *kept, kept->buffer);
    s.make_room(queue, length);
    Entry made;
    made.is_texture = false;
    made.bytes = length;
    made.shared_memory = use_shared_memory != 0;
    made.buffer = s.allocate(queue, [&] { return s.allocators.buffer(queue, length); });
    made.host = host_memory_of(made.buffer->get_memory(), made.capacity);
    Entry& entry = s.add(queue, std::move(made));
    return s.lease(queue, entry, entry.buffer);
}

namespace {
void add_bucket(MemoryPool::Stats& total, const Bucket& b) {
    total.allocations += b.counts.allocations;
    total.allocated_bytes += b.counts.allocated_bytes;
    total.reuses += b.counts.reuses;
    total.releases += b.counts.releases;
    total.peak_bytes += b.peak;
    for (const auto& entry : b.entries) {
        total.held_bytes += entry.bytes;
        if (!entry.in_use) total.unused_bytes += entry.bytes;
    }
}
} // namespace

MemoryPool::Stats MemoryPool::stats() const {
    std::lock_guard lock(state_->mutex);
    Stats total;
    for (const auto& [queue, b] : state_->buckets)
        add_bucket(total, b);
    return total;
}

MemoryPool::Stats MemoryPool::stats(const void* queue) const {
    std::lock_guard lock(state_->mutex);
    Stats total;
    if (auto found = state_->buckets.find(queue); found != state_->buckets.end()) add_bucket(total, found->second);
    return total;
}

std::uint64_t MemoryPool::trim(const void* queue) {
    Victims victims;
    {
        std::lock_guard lock(state_->mutex);
        for (auto& [q, b] : state_->buckets) {
            if (queue != nullptr && q != queue) continue;
            for (auto it = b.entries.begin(); it != b.entries.end();) {
                auto next = std::next(it);
                if (!it->in_use) victims.take(b, it);
                it = next;
            }
        }
    }
    return victims.bytes;
}

std::uint64_t MemoryPool::trim_device(const void* queue) {
    Victims victims; // destroyed after the lock is let go
    {
        std::lock_guard lock(state_->mutex);
        state_->release_unused(state_->bucket(queue).context, 0, victims);
    }
    return victims.bytes;
}

void MemoryPool::reset_peak(const void* queue) {
    std::lock_guard lock(state_->mutex);
    Bucket& b = state_->bucket(queue);
    b.peak = b.held;
}

void MemoryPool::set_idle_release(std::chrono::milliseconds after) {
    {
        std::lock_guard lock(state_->mutex);
        state_->idle = after;
        ++state_->generation;
    }
    state_->changed.notify_all();
}

void MemoryPool::set_unused_limit(const void* queue, std::optional<std::uint64_t> bytes) {
    Victims victims;
    std::lock_guard lock(state_->mutex);
    Bucket& b = state_->bucket(queue);
    b.unused_limit = bytes;
    if (bytes) State::release_unused_of(b, *bytes, victims);
}

void MemoryPool::set_work_queue(const void* queue, bool work) {
    // LUMIVANT_WORK_QUEUE_REUSE=off (for comparing): a work queue keeps nothing unused instead.
    static const bool reuse = switched_on_in_environment("LUMIVANT_WORK_QUEUE_REUSE");
    if (!reuse) {
        set_unused_limit(queue, work ? std::optional<std::uint64_t>(0) : std::nullopt);
        return;
    }
    std::lock_guard lock(state_->mutex);
    state_->bucket(queue).work = work;
}

void MemoryPool::forget(const void* queue) {
    Victims victims; // destroyed after the lock is let go
    {
        std::lock_guard lock(state_->mutex);
        state_->forget(queue, victims);
        ++state_->generation;
    }
    state_->changed.notify_all();
}

bool MemoryPool::knows(const void* queue) const {
    std::lock_guard lock(state_->mutex);
    return state_->buckets.contains(queue);
}

std::uint64_t MemoryPool::finish_requests(const void* queue) {
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->bucket(queue).work) return 0;
    }
    return trim(queue);
}

WorkQueueScope::WorkQueueScope(const void* queue, MemoryPool& pool) : queue_(queue), pool_(pool) {
    if (queue_ != nullptr) pool_.set_work_queue(queue_, true);
}

WorkQueueScope::~WorkQueueScope() {
    if (queue_ == nullptr) return;
    pool_.trim(queue_);
    pool_.set_work_queue(queue_, false);
}

void MemoryPool::set_unused_limit(std::uint64_t bytes) {
    std::lock_guard lock(state_->mutex);
    state_->unused_limit = bytes;
}

} // namespace lumivant
