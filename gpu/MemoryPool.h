#pragma once
// Intermediate device memory kept across runs: the textures and buffers a kernel or filter needs
// only while it runs come from here and go back here when the last pointer to them is dropped.
// Each command queue has its own pool, keyed by texture description (label aside) or by buffer
// length: memory handed back on a queue is only handed out again on that queue, whose in-order
// execution keeps the next user's commands behind the previous user's. Unused memory is released
// after it has been idle for a while, when its queue has made kStaleAfterRequests requests without
// taking it (a size the queue has moved on from: an earlier zoom or window size), when unused
// memory of a device passes a limit, when an allocation fails (the allocation is then retried
// once), and on trim().
//
// On a device that works in host memory, what a queue keeps unused is the process's memory: a
// request that nothing kept on its queue serves first releases at least as much of what the
// device's other queues keep, so kept memory never raises the process's peak (a queue keeps the
// sizes of its own runs).
//
// A work queue (an export's: one image after another, each to the end) keeps its unused memory for
// its next requests without adding to its peak: a request that nothing kept serves first releases
// at least as much unused memory of the queue, and trim(queue) releases the rest when a piece of
// work is done. On a device that works in host memory a texture it asks for may also lie over the
// host memory of a larger unused texture or buffer of the queue, so that memory an earlier stage
// wrote is written again instead of fresh pages (which the system zeroes on their first write).
#include "app/BackgroundWork.h"
#include "gpu/TextureDesc.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace lumivant {

class MemoryHolder;
class TextureHolder;

class MemoryPool {
public:
    struct Stats {
        std::uint64_t allocations = 0;     // device allocations the pool made
        std::uint64_t allocated_bytes = 0; // their bytes
        std::uint64_t reuses = 0;          // requests served by memory the pool kept
        std::uint64_t releases = 0;        // unused entries given back to the device
        std::uint64_t held_bytes = 0;      // now: in use and unused
        std::uint64_t unused_bytes = 0;    // now: waiting for reuse
        std::uint64_t peak_bytes = 0;      // the most held at once since the last reset_peak (per queue, summed)
    };

    // How the pool gets new device memory (TextureHolder::Make and MemoryHolder::Make unless a
    // test passes its own). Either may throw; the pool then trims and tries once more.
    struct Allocators {
        std::function<std::shared_ptr<TextureHolder>(const void* queue, const TextureDesc& desc)> texture;
        std::function<std::shared_ptr<MemoryHolder>(const void* queue, std::uint64_t length)> buffer;
    };

    static constexpr std::chrono::milliseconds kDefaultIdleRelease{30000};
    // More requests than one run of the longest chain makes on its queue, so that the sizes of
    // the runs a queue alternates between (a drag's reduced viewport and the full one) stay kept.
    static constexpr std::uint64_t kStaleAfterRequests = 64;

    MemoryPool();
    explicit MemoryPool(Allocators allocators);
    // Stops the idle release; memory still leased stays valid until its last pointer goes.
    ~MemoryPool();
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    // The pool every library intermediate comes from; lives until the process ends.
    static MemoryPool& instance();

    // A texture of this description (its contents undefined) on the queue.
    std::shared_ptr<TextureHolder> texture(const void* queue, const TextureDesc& desc);
    // A device buffer the host never accesses, of exactly this length (contents undefined).
    std::shared_ptr<MemoryHolder> buffer(const void* queue, std::uint64_t length);

    Stats stats() const;
    Stats stats(const void* queue) const;

    // Starts the queue's peak afresh from what it holds now (a run's own peak then shows in stats).
    void reset_peak(const void* queue);
    // Releases the unused memory of one queue (every queue for null); returns the bytes released.
    std::uint64_t trim(const void* queue = nullptr);
    // Releases the unused memory of every queue on this queue's device; returns the bytes released.
    std::uint64_t trim_device(const void* queue);
    // Unused memory older than this is released in the background; zero keeps it.
    void set_idle_release(std::chrono::milliseconds after);
    // The most unused bytes kept per device context (the least recently used go first);
    // 0 means a quarter of the device's global memory, a thirty-second on a device that works in
    // the host's memory (a CPU device, which reports about all of it as its own).
    void set_unused_limit(std::uint64_t bytes);
    // A limit of one queue's own: its unused memory above it is released as it comes back, whatever
    // the device's limit (a queue that keeps nothing holds at its peak what its chain needs at once).
    // No value returns the queue to the device's limit.
    void set_unused_limit(const void* queue, std::optional<std::uint64_t> bytes);
    // Makes the queue a work queue (above), or a queue as others again (its unused memory then
    // goes back to the device's limit). Its unused memory past the device's limit goes as it comes
    // back. LUMIVANT_WORK_QUEUE_REUSE=off in the environment makes a work queue keep nothing unused
    // instead (for comparing).
    void set_work_queue(const void* queue, bool work);
    // The queue goes (its owner releases it): its unused memory is released and its record (limit,
    // work flag, counts) dropped now, or, while some of its memory is still leased, as the last of
    // it comes back (that memory is then released, not kept). A queue made later at the same
    // address then starts afresh.
    void forget(const void* queue);
    // Whether the pool keeps a record of the queue (tests).
    bool knows(const void* queue) const;
    // A run on the queue has made its last request: on a work queue its unused memory goes now
    // (before the run's later kernels first write what they have not written yet); elsewhere it
    // stays for the next run. Returns the bytes released.
    std::uint64_t finish_requests(const void* queue);

private:
    struct State;
    std::shared_ptr<State> state_;
    BackgroundThread janitor_; // the idle release; stopped (and waited for) first when the pool goes
};

// One large piece of work on a queue taken for it (a whole frame, a count over a large picture):
// for its length the queue is a work queue of the pool, and what it kept is released when the
// work is done, so that the intermediates of a large image do not stay with a queue that next
// films a small one. A null queue makes it do nothing.
class WorkQueueScope {
public:
    explicit WorkQueueScope(const void* queue, MemoryPool& pool = MemoryPool::instance());
    ~WorkQueueScope();
    WorkQueueScope(const WorkQueueScope&) = delete;
    WorkQueueScope& operator=(const WorkQueueScope&) = delete;

private:
    const void* queue_;
    MemoryPool& pool_;
};

} // namespace lumivant
