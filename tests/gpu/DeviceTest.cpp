// OpenCL enumeration and the queue pool, on the machine's real device.
#include "gpu/ClHelper.h"
#include "gpu/DeviceCache.h"
#include "gpu/Function.h"
#include "gpu/MemoryPool.h"
#include "gpu/QueueContext.h"
#include "gpu/RecentPerQueue.h"
#include "gpu/TextureHolder.h"
#include "gpu/opencl/Context.h"
#include "support/TestEnvironment.h"

#include <CL/cl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace lumivant {
namespace {

TEST(ClHelper, EnumeratesDevicesWithTheirFacts) {
    auto devices = clHelper::allDevices();
    ASSERT_FALSE(devices.empty()) << "no OpenCL device";
    for (const auto& device : devices) {
        EXPECT_NE(device->id, nullptr);
        EXPECT_FALSE(device->name.empty());
        EXPECT_FALSE(device->vendor.empty());
        EXPECT_GT(device->maxWorkGroupSize, 0u);
        EXPECT_NE(device->globalMemSize, ~std::uint64_t{0});
        EXPECT_GE(device->maxClockFrequency, 0.0);
    }
    const auto count = clHelper::platformCount();
    auto first = clHelper::platformAt(0);
    EXPECT_FALSE(first->name.empty());
    EXPECT_FALSE(first->version.empty());
    EXPECT_EQ(first->devices.front()->platformIndex, 0u);
    try {
        clHelper::platformAt(count);
        FAIL() << "an index equal to the platform count must throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "invalid platform ID");
    }
    EXPECT_DOUBLE_EQ(clHelper::clockFrequencyFromMegahertz(1000), 1048576000.0);
}

TEST(DevicePool, ListsDevicesByKindAndLabelsThem) {
    gpu_device_cache pool;
    auto all = pool.get_device_list(device_kind::gpu | device_kind::cpu | device_kind::other);
    ASSERT_FALSE(all.empty());
    const void* device = pool.get_default_device();
    ASSERT_NE(device, nullptr);
    const auto kind = gpu_device_cache::device_kind(device);
    auto ofKind = pool.get_device_list(kind);
    EXPECT_NE(std::find(ofKind.begin(), ofKind.end(), device), ofKind.end());
    auto others = pool.get_device_list(~kind & 0xE);
    EXPECT_EQ(std::find(others.begin(), others.end(), device), others.end());

    const auto* record = static_cast<const clHelper::Device*>(device);
    EXPECT_EQ(gpu_device_cache::device_label(device), record->vendor + ": " + record->name);
    EXPECT_EQ(gpu_device_cache::device_label(nullptr), "unknown");
    EXPECT_EQ(gpu_device_cache::device_id(nullptr), 18446744073709551615ULL);
    EXPECT_EQ(pool.get_device(gpu_device_cache::device_id(device)), device);
    EXPECT_EQ(pool.get_device(12345), nullptr);
    EXPECT_EQ(pool.get_command_queue(12345), nullptr);
}

TEST(DevicePool, SixteenQueuesThenGrowsAndReusesReturnedQueue) {
    gpu_device_cache pool;
    const void* device = pool.get_default_device();
    const auto id = gpu_device_cache::device_id(device);
    const std::size_t contexts = pool.context_count();

    std::vector<const void*> queues;
    for (int i = 0; i < 16; ++i) {
        queues.push_back(pool.get_command_queue(id));
    }
    std::set<const void*> distinct(queues.begin(), queues.end());
    EXPECT_EQ(distinct.size(), 16u);
    EXPECT_EQ(distinct.count(nullptr), 0u);
    const void* firstContext = pool.context_of(queues.front());
    for (const void* q : queues) {
        EXPECT_EQ(pool.context_of(q), firstContext);
        opencl::Context context(q);
        EXPECT_EQ(context.context(), firstContext);
    }

    const void* seventeenth = pool.get_command_queue(id);
    ASSERT_NE(seventeenth, nullptr);
    EXPECT_EQ(distinct.count(seventeenth), 0u);
    EXPECT_NE(pool.context_of(seventeenth), firstContext);
    EXPECT_EQ(pool.context_count(), contexts + 1);
    EXPECT_EQ(pool.get_default_device(), device); // the newest entry's device

    EXPECT_TRUE(pool.return_command_queue(queues[5]));
    EXPECT_EQ(pool.get_command_queue(id), queues[5]);

    // Returning twice: the second return finds the queue free and says so.
    EXPECT_TRUE(pool.return_command_queue(queues[7]));
    EXPECT_FALSE(pool.return_command_queue(queues[7]));
    int foreign = 0;
    EXPECT_FALSE(pool.return_command_queue(&foreign));
    EXPECT_FALSE(pool.return_command_queue(nullptr));
}

// The memory pool's record of a queue goes with the queue: the device pool that made it forgets it
// there as it releases it, so a queue made later at the same address does not inherit it.
TEST(DevicePool, AQueueItReleasesIsForgottenByTheMemoryPool) {
    const void* queue = nullptr;
    {
        gpu_device_cache pool;
        queue = pool.get_command_queue(gpu_device_cache::device_id(pool.get_default_device()));
        ASSERT_NE(queue, nullptr);
        MemoryPool::instance().set_work_queue(queue, true);
        TextureDesc desc;
        desc.width = desc.height = 8;
        MemoryPool::instance().texture(queue, desc).reset();
        EXPECT_TRUE(MemoryPool::instance().knows(queue));
    }
    EXPECT_FALSE(MemoryPool::instance().knows(queue));
}

// What is kept by a queue's address goes as the pool releases the queue: pools made in turn hand
// out queues at the addresses of the earlier pool's, each in a context of its own, and a kernel or
// an entry kept for the released queue must not be found through them.
TEST(DevicePool, AQueueAtTheAddressOfAReleasedOneFindsNothingOfIt) {
    auto& kept = *new RecentPerQueue<int, const void*>(64); // lives for the process, as a cache does
    gpu_device_cache lasting; // its queue's entry stays
    const void* lastingQueue = lasting.get_default_command_queue();
    {
        const auto lock = kept.lock();
        kept.add(lastingQueue, 1, queue_context(lastingQueue));
    }
    std::set<const void*> released;
    int reused = 0;
    for (int turn = 0; turn < 2; ++turn) {
        SCOPED_TRACE("pool " + std::to_string(turn + 1));
        std::vector<const void*> queues;
        {
            gpu_device_cache pool;
            const auto id = gpu_device_cache::device_id(pool.get_default_device());
            for (int i = 0; i < 16; ++i) queues.push_back(pool.get_command_queue(id));
            for (const void* queue : queues) {
                ASSERT_NE(queue, nullptr);
                const bool atAReleasedAddress = released.contains(queue);
                reused += atAReleasedAddress ? 1 : 0;
                {
                    const auto lock = kept.lock();
                    kept.add(queue, 1, queue_context(queue));
                }
                const Function function(queue, "kernel_lumivant_pass", false, {});
                cl_context context = nullptr;
                ASSERT_EQ(clGetKernelInfo(static_cast<cl_kernel>(const_cast<void*>(function.get_kernel_handle())),
                                          CL_KERNEL_CONTEXT, sizeof context, &context, nullptr),
                          CL_SUCCESS);
                EXPECT_EQ(context, queue_context(queue)) << (atAReleasedAddress ? "at a released queue's address" : "");
            }
        }
        const auto lock = kept.lock();
        for (const void* queue : queues) EXPECT_EQ(kept.find(queue, 1), std::nullopt) << "kept for a released queue";
        released.insert(queues.begin(), queues.end());
    }
    // Otherwise the second pool showed nothing of the kernels.
    EXPECT_GT(reused, 0) << "no queue of the second pool took an address of the first's";
    const auto lock = kept.lock();
    EXPECT_EQ(kept.find(lastingQueue, 1), queue_context(lastingQueue)) << "a queue still held lost its entry";
}

TEST(DevicePool, ThreadsNeverShareAQueue) {
    gpu_device_cache pool;
    const auto id = gpu_device_cache::device_id(pool.get_default_device());
    constexpr int kThreads = 8;
    constexpr int kRounds = 300;
    std::mutex ownersMutex;
    std::set<const void*> held;
    std::atomic<int> conflicts{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int r = 0; r < kRounds; ++r) {
                const void* queue = pool.get_command_queue(id);
                if (queue == nullptr) {
                    ++failures;
                    continue;
                }
                {
                    std::lock_guard lock(ownersMutex);
                    if (!held.insert(queue).second) {
                        ++conflicts;
                    }
                }
                std::this_thread::yield();
                {
                    std::lock_guard lock(ownersMutex);
                    held.erase(queue);
                }
                if (!pool.return_command_queue(queue)) {
                    ++failures;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(conflicts.load(), 0);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(pool.context_count(), pool.get_device_list(0xE).size()); // 8 threads never exhaust 16 queues
}

TEST(OpenClContext, NullQueueThrows) {
    // No queue: the driver refuses the device query.
    try {
        opencl::Context context(nullptr);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unable to get OpenCL the device");
    }
}

} // namespace
} // namespace lumivant

namespace lumivant {
namespace {

// Without any OpenCL platform the pool cannot be made: a clear error, no crash. Runs in a
// re-executed child so the ICD loader starts from nothing there.
TEST(DevicePoolDeathTest, NoPlatformGivesTheEnumerationError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto emptyVendors = test::makeTempDir("lumivant-no-icd");
    EXPECT_EXIT(
        {
            ::setenv("OCL_ICD_VENDORS", emptyVendors.c_str(), 1);
            try {
                gpu_device_cache pool;
                std::fprintf(stderr, "pool made with %zu contexts\n", pool.context_count());
                std::_Exit(1);
            } catch (const std::runtime_error& e) {
                std::fprintf(stderr, "%s\n", e.what());
                std::_Exit(0);
            }
        },
        ::testing::ExitedWithCode(0), "opencl call returned error -1001 in GetPlatformIDs\\(0,0,&numPlatforms\\)");
}

} // namespace
} // namespace lumivant
