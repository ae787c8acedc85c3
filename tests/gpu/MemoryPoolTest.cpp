// The pool of intermediate device memory: reuse per queue and description, release when idle,
// over the unused limit, on trim and when an allocation fails; and filters drawing on it.
#include "gpu/Filter.h"
#include "gpu/Function.h"
#include "gpu/MemoryHolder.h"
#include "gpu/MemoryPool.h"
#include "gpu/TextureHolder.h"
#include "gpu/TextureStorage.h"
#include "support/GpuTestEnvironment.h"

#include <CL/cl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace lumivant {
namespace {

using namespace std::chrono_literals;

TextureDesc desc(std::uint64_t width, std::uint64_t height, TextureDesc::PixelFormat format = TextureDesc::rgba32float,
                 std::uint32_t mem_flags = 8) {
    TextureDesc d = test::textureDesc(width, height, format);
    d.mem_flags = mem_flags;
    return d;
}

// Allocators over the real device that can be told to fail their next allocations.
struct FailingAllocators {
    int failures = 0;
    int attempts = 0;
    MemoryPool::Allocators make() {
        return {[this](const void* queue, const TextureDesc& d) {
                    ++attempts;
                    if (failures > 0) {
                        --failures;
                        throw texture::memory_exception("TextureHolder::Make: Unable to create texture: -4");
                    }
                    return TextureHolder::Make(queue, d);
                },
                [this](const void* queue, std::uint64_t length) {
                    ++attempts;
                    if (failures > 0) {
                        --failures;
                        throw std::runtime_error("Device memory could not be allocated with size: " +
                                                 std::to_string(length));
                    }
                    return MemoryHolder::Make(queue, nullptr, length, 8);
                }};
    }
};

TEST(MemoryPool, ReusesMemoryOfTheSameDescriptionOnTheSameQueue) {
    MemoryPool pool;
    const void* queue = test::gpuQueue();
    const void* texture_memory = nullptr;
    const void* buffer_memory = nullptr;
    {
        auto texture = pool.texture(queue, desc(32, 16));
        auto buffer = pool.buffer(queue, 4096);
        texture_memory = texture->get_memory();
        buffer_memory = buffer->get_memory();
        EXPECT_EQ(pool.stats().unused_bytes, 0u);
        EXPECT_EQ(pool.stats().held_bytes, 32u * 16 * 16 + 4096);
    }
    EXPECT_EQ(pool.stats().unused_bytes, 32u * 16 * 16 + 4096);

    // The same description under another label, and the same length: the kept memory again.
    TextureDesc labelled = desc(32, 16);
    labelled.label = "another user";
    auto texture = pool.texture(queue, labelled);
    auto buffer = pool.buffer(queue, 4096);
    EXPECT_EQ(texture->get_memory(), texture_memory);
    EXPECT_EQ(buffer->get_memory(), buffer_memory);
    EXPECT_EQ(pool.stats().allocations, 2u);
    EXPECT_EQ(pool.stats().reuses, 2u);

    // Leased memory is never handed out twice; another description, length or format is new memory.
    const auto cases = {desc(32, 16), desc(16, 32), desc(32, 16, TextureDesc::rgba16float),
                        desc(32, 16, TextureDesc::rgba32float, 1)};
    std::vector<std::shared_ptr<TextureHolder>> held;
    for (const TextureDesc& d : cases) {
        held.push_back(pool.texture(queue, d));
        EXPECT_NE(held.back()->get_memory(), texture_memory);
        EXPECT_EQ(held.back()->get_desc(), d);
    }
    auto other_buffer = pool.buffer(queue, 4100);
    EXPECT_EQ(other_buffer->get_length(), 4100u);
    EXPECT_EQ(pool.stats().allocations, 7u);
    EXPECT_EQ(pool.stats().reuses, 2u);
}

TEST(MemoryPool, MemoryStaysWithTheQueueItWasReturnedOn) {
    MemoryPool pool;
    const void* first = test::gpuQueue();
    const void* second = test::gpuPool().get_default_command_queue();
    // Each texture asked for while the other is in use (a request nothing kept serves may release
    // what another queue keeps on a device in host memory).
    auto mine = pool.texture(first, desc(8, 8));
    const void* memory = mine->get_memory();
    auto other = pool.texture(second, desc(8, 8));
    const void* otherMemory = other->get_memory();
    EXPECT_NE(otherMemory, memory);
    mine.reset();
    other.reset();
    EXPECT_EQ(pool.texture(second, desc(8, 8))->get_memory(), otherMemory);
    EXPECT_EQ(pool.stats(first).unused_bytes, 8u * 8 * 16);
    EXPECT_EQ(pool.stats(second).allocations, 1u);
    EXPECT_EQ(pool.trim(second), 8u * 8 * 16);
    EXPECT_EQ(pool.stats(first).unused_bytes, 8u * 8 * 16);
    EXPECT_TRUE(test::gpuPool().return_command_queue(second));
}

// A texture a binder makes for one launch (as the 1 x 1 stand-in from the pool) goes back only after
// the launch is enqueued: a pool that released it at once (a trim, the unused limit) would leave
// the launch reading freed memory.
TEST(MemoryPool, ATextureBoundAsATemporaryIsHeldUntilItsLaunchIsEnqueued) {
    const void* queue = test::gpuQueue();
    const TextureDesc desc = test::textureDesc(8, 4);
    auto destination = TextureHolder::Make(queue, desc);
    Function pass(queue, "kernel_lumivant_pass", true, {});
    std::optional<std::uint64_t> launchesAtRelease;
    const std::uint64_t before = Function::launch_count();
    pass.execute([&](CommandEncoder& encoder) {
        std::shared_ptr<TextureHolder> made = TextureHolder::Make(queue, desc);
        TextureHolder* texture = made.get();
        const std::shared_ptr<TextureHolder> temporary(texture, [&, made](TextureHolder*) mutable {
            launchesAtRelease = Function::launch_count();
            made.reset();
        });
        encoder.bind(temporary, destination);
        return CommandEncoder::Size{desc.width, desc.height, 1};
    });
    ASSERT_TRUE(launchesAtRelease.has_value()) << "the temporary is let go after the launch";
    EXPECT_EQ(*launchesAtRelease, before + 1);
}

// Reused memory works like new memory: a kernel's output read back through the pooled texture.
TEST(MemoryPool, FilterRunOfTheSameSizeAllocatesNothing) {
    const void* queue = test::gpuQueue();
    std::vector<float> pixels(24 * 12 * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<float>(i % 97) * 0.25f;
    auto source = TextureHolder::Make(queue, test::textureDesc(24, 12), pixels.data());
    auto destination = TextureHolder::Make(queue, test::textureDesc(24, 12));
    Filter filter(queue, source, destination);
    class Scale : public Kernel {
    public:
        Scale()
            : Kernel(test::gpuQueue(), "kernel_test_scale", nullptr, nullptr, false,
                     "tests/gpu/kernels/test_kernels.cl") {}
        void setup(CommandEncoder& encoder) override { encoder.bind(2.0f, 1.0f); }
    };
    for (int i = 0; i < 3; ++i)
        filter.add(std::make_shared<Scale>());
    filter.process(); // ping and pong
    MemoryPool& pool = MemoryPool::instance();
    for (int run = 0; run < 2; ++run) {
        const auto before = pool.stats(queue);
        const auto allocations = device_allocation_count();
        filter.process();
        EXPECT_EQ(pool.stats(queue).allocations, before.allocations);
        EXPECT_EQ(pool.stats(queue).reuses, before.reuses + 2);
        EXPECT_EQ(device_allocation_count(), allocations);
        std::vector<float> out;
        ASSERT_TRUE(destination->get_contents(out).ok());
        for (std::size_t i = 0; i < pixels.size(); i += 37)
            EXPECT_FLOAT_EQ(out[i], ((pixels[i] * 2 + 1) * 2 + 1) * 2 + 1) << i;
    }
}

// A failed allocation releases the unused memory of the device and is tried once more; a second
// failure reaches the caller.
TEST(MemoryPool, FailedAllocationReleasesUnusedMemoryAndRetriesOnce) {
    FailingAllocators allocators;
    MemoryPool pool(allocators.make());
    const void* queue = test::gpuQueue();
    pool.texture(queue, desc(64, 64));
    pool.buffer(queue, 1024);
    ASSERT_EQ(pool.stats().unused_bytes, 64u * 64 * 16 + 1024);

    allocators.failures = 1;
    allocators.attempts = 0;
    auto texture = pool.texture(queue, desc(32, 32));
    EXPECT_EQ(allocators.attempts, 2);
    EXPECT_EQ(pool.stats().releases, 2u);
    EXPECT_EQ(pool.stats().unused_bytes, 0u);
    EXPECT_EQ(pool.stats().held_bytes, 32u * 32 * 16);

    allocators.failures = 2;
    allocators.attempts = 0;
    EXPECT_THROW(pool.buffer(queue, 2048), std::runtime_error);
    EXPECT_EQ(allocators.attempts, 2);
    EXPECT_EQ(pool.stats().held_bytes, 32u * 32 * 16); // nothing half-made is kept
    EXPECT_EQ(pool.stats().allocations, 3u);
}

TEST(MemoryPool, UnusedMemoryOverTheLimitGoesLeastRecentlyUsedFirst) {
    MemoryPool pool;
    const void* queue = test::gpuQueue();
    const std::uint64_t one = 16u * 16 * 16;
    pool.set_unused_limit(2 * one);
    auto a = pool.texture(queue, desc(16, 16));
    auto b = pool.texture(queue, desc(16, 16));
    auto c = pool.texture(queue, desc(16, 16));
    const void* memory_b = b->get_memory();
    const void* memory_c = c->get_memory();
    a.reset();
    b.reset();
    EXPECT_EQ(pool.stats().releases, 0u);
    c.reset(); // three unused: the oldest (a) goes
    EXPECT_EQ(pool.stats().releases, 1u);
    EXPECT_EQ(pool.stats().unused_bytes, 2 * one);
    auto again = pool.texture(queue, desc(16, 16));
    auto again2 = pool.texture(queue, desc(16, 16));
    EXPECT_TRUE((again->get_memory() == memory_b && again2->get_memory() == memory_c) ||
                (again->get_memory() == memory_c && again2->get_memory() == memory_b));
}

// The most a queue held at once, kept or in use, until its peak starts afresh from what it holds.
TEST(MemoryPool, ThePeakIsTheMostAQueueHeldAtOnce) {
    MemoryPool pool;
    const void* queue = test::gpuQueue();
    const std::uint64_t one = 16u * 16 * 16;
    auto a = pool.texture(queue, desc(16, 16));
    auto b = pool.texture(queue, desc(16, 16));
    a.reset();
    b.reset();
    EXPECT_EQ(pool.stats(queue).peak_bytes, 2 * one);
    pool.trim();
    auto c = pool.texture(queue, desc(16, 16));
    EXPECT_EQ(pool.stats(queue).held_bytes, one);
    EXPECT_EQ(pool.stats(queue).peak_bytes, 2 * one) << "released memory leaves the peak as it was";
    pool.reset_peak(queue);
    EXPECT_EQ(pool.stats(queue).peak_bytes, one);
    auto d = pool.buffer(queue, 3 * one);
    EXPECT_EQ(pool.stats(queue).peak_bytes, 4 * one);
}

// Without a limit of its own the pool keeps a quarter of a device's memory unused, and a
// thirty-second of a device that works in the host's memory, where what it keeps is the process's.
// Untouched device memory in host memory is not resident: the test costs address space only.
TEST(MemoryPool, UnusedMemoryKeptByDefaultFollowsWhereTheDeviceWorks) {
    MemoryPool pool;
    const void* queue = test::gpuQueue();
    auto* command_queue = static_cast<cl_command_queue>(const_cast<void*>(queue));
    cl_device_id device = nullptr;
    clGetCommandQueueInfo(command_queue, CL_QUEUE_DEVICE, sizeof(device), &device, nullptr);
    cl_ulong memory = 0;
    cl_device_type type = 0;
    clGetDeviceInfo(device, CL_DEVICE_GLOBAL_MEM_SIZE, sizeof(memory), &memory, nullptr);
    clGetDeviceInfo(device, CL_DEVICE_TYPE, sizeof(type), &type, nullptr);
    const std::uint64_t limit = (type & CL_DEVICE_TYPE_CPU) != 0 ? memory / 32 : memory / 4;
    const std::uint64_t one = 2048u * 2048 * 16;
    std::vector<std::shared_ptr<TextureHolder>> leased;
    for (std::uint64_t held = 0; held <= limit + one; held += one)
        leased.push_back(pool.texture(queue, desc(2048, 2048 + leased.size())));
    leased.clear();
    EXPECT_LE(pool.stats(queue).unused_bytes, limit);
    EXPECT_GT(pool.stats(queue).unused_bytes + 2 * one, limit);
    pool.trim();
}

// An export's queue keeps nothing unused, while the other queues of the device keep theirs; its
// own limit lifted, it keeps again under the device's limit.
TEST(MemoryPool, AQueuesOwnLimitReleasesItsUnusedMemoryAsItComesBack) {
    MemoryPool pool;
    const void* exporting = test::gpuPool().get_default_command_queue();
    const void* other = test::gpuQueue();
    const std::uint64_t one = 16u * 16 * 16;
    auto kept = pool.texture(exporting, desc(16, 16)); // in use when the limit comes: stays valid
    pool.texture(exporting, desc(8, 8)).reset();
    EXPECT_EQ(pool.stats(exporting).unused_bytes, 8u * 8 * 16);

    pool.set_unused_limit(exporting, 0);
    EXPECT_EQ(pool.stats(exporting).unused_bytes, 0u) << "what it kept goes when the limit is set";
    EXPECT_EQ(pool.stats(exporting).held_bytes, one);
    std::vector<std::shared_ptr<TextureHolder>> leased;
    for (int i = 0; i < 3; ++i)
        leased.push_back(pool.texture(exporting, desc(16, 16 + i)));
    EXPECT_GT(pool.stats(exporting).held_bytes, 3 * one);
    // Kept by the other queue once the exporting queue has made its requests (a request would
    // release it on a device in host memory).
    pool.texture(other, desc(16, 16)).reset();
    leased.clear();
    kept.reset();
    EXPECT_EQ(pool.stats(exporting).held_bytes, 0u) << "each texture released as it came back";
    EXPECT_EQ(pool.stats(other).unused_bytes, one) << "another queue's memory is not its to release";

    pool.set_unused_limit(exporting, std::nullopt);
    pool.texture(exporting, desc(16, 16)).reset();
    EXPECT_EQ(pool.stats(exporting).unused_bytes, one);
    pool.trim();
    EXPECT_TRUE(test::gpuPool().return_command_queue(exporting));
}

// On a device that works in host memory, what other queues keep unused is the process's memory
// lying idle: a request that nothing kept serves releases at least as much of it first (the least
// recently used first), so that kept memory never raises the peak; the queue's own kept sizes stay
// for its next runs, and memory in use is never touched. A device with memory of its own keeps it.
TEST(MemoryPool, AFreshAllocationFirstReleasesWhatOtherQueuesKeepOnAHostMemoryDevice) {
    MemoryPool pool;
    const void* first = test::gpuQueue();
    const void* second = test::gpuPool().get_default_command_queue();
    auto* command_queue = static_cast<cl_command_queue>(const_cast<void*>(first));
    cl_device_id device = nullptr;
    cl_device_type type = 0;
    clGetCommandQueueInfo(command_queue, CL_QUEUE_DEVICE, sizeof(device), &device, nullptr);
    clGetDeviceInfo(device, CL_DEVICE_TYPE, sizeof(type), &type, nullptr);
    const bool host = (type & CL_DEVICE_TYPE_CPU) != 0;
    const std::uint64_t older = 16u * 16 * 16, newer = 16u * 17 * 16, inUse = 8u * 8 * 16, asked = 8u * 16 * 16;

    pool.texture(first, desc(16, 16)).reset();
    pool.texture(first, desc(16, 17)).reset();
    auto leased = pool.texture(first, desc(8, 8));
    pool.texture(second, desc(8, 16)).reset(); // nothing kept serves it
    EXPECT_EQ(pool.stats(first).unused_bytes, host ? newer : older + newer)
        << "the first queue's least recently used texture, and only as much as was asked, goes";
    EXPECT_EQ(pool.stats(first).held_bytes, (host ? 0 : older) + newer + inUse) << "memory in use stays";

    pool.texture(second, desc(8, 16)).reset(); // served by what it kept: nothing goes
    pool.texture(first, desc(16, 17)).reset();
    EXPECT_EQ(pool.stats(first).unused_bytes, host ? newer : older + newer);
    EXPECT_EQ(pool.stats(second).unused_bytes, asked);

    pool.texture(first, desc(4, 4)).reset(); // fresh on the first queue: the second's kept size goes
    EXPECT_EQ(pool.stats(second).unused_bytes, host ? 0 : asked);
    leased.reset();
    pool.trim();
    EXPECT_TRUE(test::gpuPool().return_command_queue(second));
}

// Before a large piece of work: the unused memory of every queue of the device goes; what is
// leased stays.
TEST(MemoryPool, TrimmingADeviceReleasesTheUnusedMemoryOfEachOfItsQueues) {
    MemoryPool pool;
    const void* first = test::gpuQueue();
    const void* second = test::gpuPool().get_default_command_queue();
    auto leased = pool.texture(second, desc(16, 16));
    auto buffer = pool.buffer(second, 4096);
    auto texture = pool.texture(first, desc(8, 8));
    buffer.reset();
    texture.reset();
    EXPECT_EQ(pool.trim_device(first), 8u * 8 * 16 + 4096);
    EXPECT_EQ(pool.stats().unused_bytes, 0u) << "a queue of the device kept unused memory";
    EXPECT_EQ(pool.stats(second).held_bytes, 16u * 16 * 16) << "leased memory was released";
    leased.reset();
    pool.trim();
    EXPECT_TRUE(test::gpuPool().return_command_queue(second));
}

// One large piece of work (a whole frame): within it the queue reuses what it gave back; when it
// ends, nothing of it stays with the queue, which then keeps memory as any queue does.
TEST(MemoryPool, AWorkScopeLeavesNothingOfItsWorkWithTheQueue) {
    MemoryPool pool;
    const void* queue = test::gpuPool().get_default_command_queue();
    const void* other = test::gpuQueue();
    auto otherTexture = pool.texture(other, desc(16, 16)); // given back once the work has asked
    {
        const WorkQueueScope whole(queue, pool);
        pool.texture(queue, desc(32, 32)).reset();
        pool.texture(queue, desc(32, 32)).reset();
        EXPECT_EQ(pool.stats(queue).reuses, 1u);
        otherTexture.reset();
    }
    EXPECT_EQ(pool.stats(queue).held_bytes, 0u) << "the work's memory stayed with its queue";
    EXPECT_EQ(pool.stats(other).unused_bytes, 16u * 16 * 16) << "another queue's memory is not the work's";

    pool.texture(queue, desc(8, 8)).reset();
    {
        const WorkQueueScope none(nullptr, pool);
    }
    EXPECT_EQ(pool.stats(queue).unused_bytes, 8u * 8 * 16) << "kept as any queue keeps; no work, nothing released";
    pool.trim();
    EXPECT_TRUE(test::gpuPool().return_command_queue(queue));
}

void* hostMemoryOf(const std::shared_ptr<TextureHolder>& texture) {
    void* host = nullptr;
    clGetMemObjectInfo(static_cast<cl_mem>(texture->get_memory()), CL_MEM_HOST_PTR, sizeof(host), &host, nullptr);
    return host;
}

// An export's queue: what a stage gave back serves the later stages (where textures are buffers in
// the host's memory, also a texture of another description that fills at least half of it); a
// request nothing kept serves first releases as much unused memory; past the device's limit
// unused memory goes as it comes back; and when the run has made its last request the rest goes.
TEST(MemoryPool, AWorkQueueReusesWhatItGaveBackAndReleasesItWhenTheRunHasAskedForAll) {
    MemoryPool pool;
    const void* queue = test::gpuQueue();
    cl_device_id device = nullptr;
    clGetCommandQueueInfo(static_cast<cl_command_queue>(const_cast<void*>(queue)), CL_QUEUE_DEVICE, sizeof(device),
                          &device, nullptr);
    cl_device_type type = 0;
    clGetDeviceInfo(device, CL_DEVICE_TYPE, sizeof(type), &type, nullptr);
    const bool overHost = (type & CL_DEVICE_TYPE_CPU) != 0 && texture_storage(queue) == TextureStorage::buffer;
    const std::uint64_t large = 512u * 512 * 16; // from 4 MiB up a buffer lies over the host memory of its own
    pool.set_work_queue(queue, true);

    auto first = pool.texture(queue, desc(512, 512));
    void* const memory = hostMemoryOf(first);
    EXPECT_EQ(memory != nullptr, overHost);
    first.reset();
    pool.texture(queue, desc(512, 512)).reset();
    EXPECT_EQ(pool.stats(queue).allocations, 1u) << "the same description: the same texture";
    {
        auto readable = pool.texture(queue, desc(400, 400, TextureDesc::rgba32float, 1));
        EXPECT_EQ(pool.stats(queue).allocations, overHost ? 1u : 2u);
        if (overHost) {
            EXPECT_EQ(hostMemoryOf(readable), memory) << "written where the first one was";
        }
    }
    // Over the same memory it would hold three quarters of it unused: made afresh, and the kept
    // memory it could not use goes first.
    const MemoryPool::Stats before = pool.stats(queue);
    ASSERT_GT(before.unused_bytes, 0u);
    auto quarter = pool.texture(queue, desc(256, 256));
    EXPECT_TRUE(memory == nullptr || hostMemoryOf(quarter) != memory);
    const MemoryPool::Stats after = pool.stats(queue);
    EXPECT_EQ(after.allocations, before.allocations + 1);
    EXPECT_TRUE(after.unused_bytes + 256u * 256 * 16 <= before.unused_bytes || after.unused_bytes == 0)
        << "at least as much unused memory released first: " << before.unused_bytes << " then " << after.unused_bytes;
    quarter.reset();

    const std::uint64_t unused = pool.stats(queue).unused_bytes;
    EXPECT_GT(unused, 0u);
    EXPECT_EQ(pool.finish_requests(queue), unused);
    EXPECT_EQ(pool.stats(queue).held_bytes, 0u);

    pool.set_unused_limit(large);
    std::vector<std::shared_ptr<TextureHolder>> leased{pool.texture(queue, desc(512, 512)),
                                                       pool.texture(queue, desc(512, 513))};
    leased.clear();
    EXPECT_LE(pool.stats(queue).unused_bytes, large) << "past the device's limit";
    pool.set_unused_limit(0);

    pool.set_work_queue(queue, false);
    pool.texture(queue, desc(16, 16)).reset();
    EXPECT_EQ(pool.finish_requests(queue), 0u) << "another queue keeps its memory for its next run";
    EXPECT_EQ(pool.stats(queue).unused_bytes, 16u * 16 * 16);
    pool.trim();
}

// A work queue lays a texture over host memory only where no live texture holds it: while the
// first texture is held, the second gets memory of its own and the first keeps its pixels; once
// the first is let go, the second lies where it was.
TEST(MemoryPool, AWorkQueueNeverLaysATextureOverMemoryALiveTextureHolds) {
    MemoryPool pool;
    const void* queue = test::gpuQueue();
    auto* const commands = static_cast<cl_command_queue>(const_cast<void*>(queue));
    // Where textures are buffers over host memory: their texels as the host writes them.
    const auto fill = [&](const std::shared_ptr<TextureHolder>& texture, float value) {
        const std::vector<float> values(texture->get_width() * texture->get_height() * 4, value);
        ASSERT_EQ(clEnqueueWriteBuffer(commands, static_cast<cl_mem>(texture->get_memory()), CL_TRUE, 0,
                                       values.size() * sizeof(float), values.data(), 0, nullptr, nullptr),
                  CL_SUCCESS);
    };
    pool.set_work_queue(queue, true);
    auto held = pool.texture(queue, desc(512, 512));
    void* const memory = hostMemoryOf(held);
    if (memory != nullptr) fill(held, 1.0f);
    {
        auto second = pool.texture(queue, desc(400, 400, TextureDesc::rgba32float, 1));
        EXPECT_TRUE(memory == nullptr || hostMemoryOf(second) != memory) << "over the live texture's memory";
        EXPECT_EQ(pool.stats(queue).allocations, 2u);
        if (memory != nullptr) {
            fill(second, 0.0f);
            std::vector<float> kept;
            ASSERT_TRUE(held->get_contents(kept).ok());
            EXPECT_EQ(kept, std::vector<float>(512u * 512 * 4, 1.0f)) << "the live texture's pixels were overwritten";
        }
    }
    if (memory != nullptr) {
        held.reset();
        pool.trim();
        held = pool.texture(queue, desc(512, 512));
        void* const fresh = hostMemoryOf(held);
        held.reset();
        const auto over = pool.texture(queue, desc(400, 400, TextureDesc::rgba32float, 1));
        EXPECT_EQ(hostMemoryOf(over), fresh) << "once let go, its memory serves";
    }
    pool.set_work_queue(queue, false);
    pool.trim();
}

// A queue that goes takes its record with it: its unused memory is released at once, and memory
// still leased is released (not kept) when it comes back, with the record's last trace. A queue
// at the same address then starts as a plain queue, not the work queue it was.
TEST(MemoryPool, AForgottenQueueLeavesNothingBehind) {
    MemoryPool pool;
    const void* queue = test::gpuQueue();
    pool.set_work_queue(queue, true);
    auto leased = pool.texture(queue, desc(8, 8));
    pool.texture(queue, desc(16, 16)).reset();
    ASSERT_EQ(pool.stats(queue).unused_bytes, 16u * 16 * 16);
    pool.forget(queue);
    EXPECT_TRUE(pool.knows(queue)) << "while some of its memory is leased";
    EXPECT_EQ(pool.stats(queue).unused_bytes, 0u);
    EXPECT_EQ(pool.stats(queue).held_bytes, 8u * 8 * 16);
    std::vector<float> contents;
    EXPECT_TRUE(leased->get_contents(contents).ok()) << "leased memory stays valid";
    leased.reset();
    EXPECT_FALSE(pool.knows(queue));
    EXPECT_EQ(pool.stats().held_bytes, 0u);

    pool.texture(queue, desc(16, 16)).reset();
    EXPECT_TRUE(pool.knows(queue));
    EXPECT_EQ(pool.finish_requests(queue), 0u) << "no longer a work queue";
    pool.forget(queue);
    EXPECT_FALSE(pool.knows(queue));
    EXPECT_EQ(pool.stats().held_bytes, 0u);
}

// A viewport left at an earlier size (a zoom, a window resize) is not asked for again: its unused
// memory goes once its queue has made kStaleAfterRequests requests without it, long before the idle
// release and whatever the device's limit. The sizes a drag alternates between (the reduced
// viewport and the full one) and memory still in use stay.
TEST(MemoryPool, UnusedMemoryOfASizeNoLongerAskedForIsReleased) {
    MemoryPool pool;
    const void* queue = test::gpuQueue();
    const TextureDesc earlier = desc(40, 20), reduced = desc(16, 8), full = desc(32, 16);
    pool.texture(queue, earlier).reset();
    auto held = pool.texture(queue, desc(8, 8)); // in use all along
    const void* held_memory = held->get_memory();
    for (std::uint64_t run = 0; run < MemoryPool::kStaleAfterRequests; ++run) {
        pool.texture(queue, reduced).reset();
        pool.buffer(queue, 4096).reset();
        if (run % 3 == 0) pool.texture(queue, full).reset();
    }
    const MemoryPool::Stats stats = pool.stats(queue);
    EXPECT_EQ(stats.releases, 1u) << "only the earlier size goes";
    EXPECT_EQ(stats.allocations, 5u) << "the alternating sizes are reused, never allocated again";
    EXPECT_EQ(stats.unused_bytes, reduced.length() + full.length() + 4096);
    EXPECT_EQ(stats.held_bytes, stats.unused_bytes + desc(8, 8).length());
    EXPECT_EQ(held->get_memory(), held_memory);
}

TEST(MemoryPool, IdleMemoryIsReleasedInTheBackground) {
    MemoryPool pool;
    const void* queue = test::gpuQueue();
    pool.set_idle_release(0ms); // kept until told otherwise
    pool.buffer(queue, 8192);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(pool.stats().unused_bytes, 8192u);

    pool.set_idle_release(20ms);
    auto in_use = pool.buffer(queue, 512);
    for (int i = 0; i < 500 && pool.stats().unused_bytes != 0; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(pool.stats().unused_bytes, 0u);
    EXPECT_EQ(pool.stats().releases, 1u);
    EXPECT_EQ(pool.stats().held_bytes, 512u); // memory in use is never released
}

} // namespace
} // namespace lumivant
