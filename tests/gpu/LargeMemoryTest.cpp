// Large pixel memory on transparent huge pages: our own large allocations, OpenCV's large matrices
// once the allocator is installed, and large device buffers on a device in host memory are all
// advised before their first write, and still hold and move pixels as before; host memory under a
// buffer lives until the driver destroys the buffer.
#include "app/LargeMemory.h"
#include "gpu/HostTexture.h"
#include "gpu/MemoryHolder.h"
#include "gpu/PassKernel.h"
#include "gpu/TextureStorage.h"
#include "imaging/LargeMatAllocator.h"
#include "TextureTestUtils.h"
#include "support/FreshProcess.h"

#include <CL/cl.h>
#include <malloc.h>
#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <fstream>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace lumivant {
namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

// The VmFlags of the mapping of this process that holds `address` ("hg": huge pages advised).
std::string mappingFlags(const void* address) {
    const auto target = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t begin = 0;
        std::uintptr_t end = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> begin >> dash >> end && dash == '-') {
            inside = begin <= target && target < end;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line;
        }
    }
    return {};
}

bool hugePagesAdvised(const void* address) { return mappingFlags(address).find(" hg") != std::string::npos; }

cl_mem handle(const std::shared_ptr<TextureHolder>& texture) { return static_cast<cl_mem>(texture->get_memory()); }

void* hostPointerOf(cl_mem memory) {
    void* host = nullptr;
    clGetMemObjectInfo(memory, CL_MEM_HOST_PTR, sizeof(host), &host, nullptr);
    return host;
}

bool deviceIsCpu() {
    cl_device_id device = nullptr;
    clGetCommandQueueInfo(static_cast<cl_command_queue>(const_cast<void*>(test::gpuQueue())), CL_QUEUE_DEVICE,
                          sizeof(device), &device, nullptr);
    cl_device_type type = 0;
    clGetDeviceInfo(device, CL_DEVICE_TYPE, sizeof(type), &type, nullptr);
    return (type & CL_DEVICE_TYPE_CPU) != 0;
}

test::HostImage noise(std::uint64_t width, std::uint64_t height, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-0.5f, 2.0f);
    return test::makeImage(width, height, [&](std::uint64_t, std::uint64_t) {
        return test::Texel{value(random), value(random), value(random), value(random)};
    });
}

void finish() { ASSERT_EQ(clFinish(static_cast<cl_command_queue>(const_cast<void*>(test::gpuQueue()))), CL_SUCCESS); }

TEST(LargeMemory, OwnAllocationsAreWholeAlignedHugePages) {
    const std::size_t bytes = (std::size_t{5} << 20) + 1;
    const std::shared_ptr<void> memory = allocate_large(bytes);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory.get()) % kHugePage, 0u);
    EXPECT_TRUE(hugePagesAdvised(memory.get())) << mappingFlags(memory.get());
    std::memset(memory.get(), 0x5a, bytes); // all of it is ours to write
    EXPECT_EQ(static_cast<unsigned char*>(memory.get())[bytes - 1], 0x5a);

    EXPECT_FALSE(advise_huge_pages(nullptr, bytes));
    std::vector<char> small(100);
    EXPECT_FALSE(advise_huge_pages(small.data(), small.size())) << "holds no whole page";
}

// Freed large memory goes back to the system whatever the C library does with blocks of its own:
// after a larger block was freed it serves sizes up to that one from its heap, which keeps freed
// memory resident.
TEST(LargeMemory, FreedAllocationsAreUnmapped) {
    {
        // Raises the library's mapping threshold (written to, so that the pair is not optimised away).
        void* volatile larger = std::malloc(std::size_t{30} << 20);
        ASSERT_NE(larger, nullptr);
        std::memset(larger, 0, 4096);
        std::free(larger);
    }
    for (const std::size_t bytes : {std::size_t{5} << 20, std::size_t{20} << 20}) {
        SCOPED_TRACE(bytes);
        std::shared_ptr<void> memory = allocate_large(bytes);
        std::memset(memory.get(), 1, bytes);
        void* address = memory.get();
        ASSERT_FALSE(mappingFlags(address).empty());
        memory.reset();
        EXPECT_TRUE(mappingFlags(address).empty()) << "still mapped: " << mappingFlags(address);
    }
}

// With the start's heap settings a block of a few MiB is mapped for itself, and so given back when
// freed, also after a larger block was freed (left to itself glibc then serves such sizes from
// its heap, which keeps them resident once freed). In a fresh process: the heap and its settings
// are the process's; room earlier tests left in the heap can serve the block, and once set the
// settings would let the unmapping test above pass with large allocations left to malloc.
TEST(LargeMemoryHeap, MediumBlocksAreMappedForThemselvesOnceTheHeapIsSet) {
    if (!test::inFreshProcess()) return;
    set_heap_thresholds();
    void* large = std::malloc(std::size_t{24} << 20);
    ASSERT_NE(large, nullptr);
    static_cast<volatile char*>(large)[0] = 1;
    std::free(large);
    const std::size_t mappedBefore = mallinfo2().hblkhd;
    const std::size_t medium = kLargeAllocationBytes + (std::size_t{2} << 20);
    void* block = std::malloc(medium);
    ASSERT_NE(block, nullptr);
    EXPECT_GE(mallinfo2().hblkhd, mappedBefore + medium) << "a block of a few MiB came from the heap";
    std::free(block);
    EXPECT_EQ(mallinfo2().hblkhd, mappedBefore) << "the freed block stayed mapped";
}

// The pages of blocks freed inside the heap (below a block still held, so that the heap's top is
// not theirs to trim) stay resident until return_freed_heap gives them back: what a burst of
// small images leaves there would otherwise lie under the next large piece of work.
TEST(LargeMemory, FreedHeapPagesBelowAHeldBlockAreGivenBack) {
    const auto residentMib = [] {
        std::ifstream statm("/proc/self/statm");
        long size = 0, resident = 0;
        statm >> size >> resident;
        return static_cast<double>(resident) * 4096.0 / (1 << 20);
    };
    constexpr std::size_t kBlock = std::size_t{64} << 10; // below any mapping threshold: from the heap
    constexpr int kBlocks = 640;                           // 40 MiB
    std::vector<void*> blocks;
    for (int i = 0; i < kBlocks; ++i) {
        blocks.push_back(std::malloc(kBlock));
        ASSERT_NE(blocks.back(), nullptr);
        std::memset(blocks.back(), 1, kBlock);
    }
    void* volatile held = std::malloc(kBlock);
    ASSERT_NE(held, nullptr);
    static_cast<volatile char*>(held)[0] = 1;
    for (void* block : blocks) std::free(block);
    const double freed = residentMib();
    return_freed_heap();
    const double after = residentMib();
    std::free(held);
    EXPECT_LT(after, freed - 20.0) << "resident " << freed << " MiB before, " << after << " MiB after";
}

TEST(LargeMemory, LargeMatricesAreAdvisedOnceTheAllocatorIsInstalled) {
    install_large_mat_allocator();
    cv::Mat large(2048, 1024, CV_32FC4); // 32 MiB
    EXPECT_TRUE(hugePagesAdvised(large.data + large.total() * large.elemSize() / 2)) << mappingFlags(large.data);

    // Still OpenCV's memory: filled, copied, converted and freed as ever.
    cv::randu(large, -1.0, 1.0);
    cv::Mat copy = large.clone();
    EXPECT_EQ(cv::norm(large, copy, cv::NORM_INF), 0.0);
    cv::Mat narrow;
    large.convertTo(narrow, CV_8UC4, 100.0, 100.0);
    EXPECT_EQ(narrow.at<cv::Vec4b>(7, 9)[2], cv::saturate_cast<uchar>(large.at<cv::Vec4f>(7, 9)[2] * 100.0 + 100.0));
    std::vector<float> own(16, 2.0f);
    const cv::Mat over(4, 1, CV_32FC4, own.data()); // over the caller's memory: left alone
    EXPECT_EQ(over.at<cv::Vec4f>(3)[0], 2.0f);
}

TEST(LargeMemory, LargeDeviceBuffersLieOverAdvisedMemoryAndKeepTheirPixels) {
    const test::HostImage image = noise(1024, 768, 3); // 12 MiB
    const auto source = test::upload(image);
    const auto destination = test::emptyTexture(1024, 768);
    PassKernel(test::gpuQueue(), source, destination).process();
    finish();
    const test::HostImage copied = test::download(destination);
    EXPECT_EQ(copied.values, image.values);
    EXPECT_EQ(test::download(source).values, image.values);

    std::vector<std::uint8_t> bytes(std::size_t{6} << 20);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    const auto buffer = MemoryHolder::Make(test::gpuQueue(), bytes.data(), bytes.size(), 1);
    std::vector<std::uint8_t> back;
    ASSERT_TRUE(buffer->get_contents(back).ok());
    EXPECT_EQ(back, bytes);

    ASSERT_TRUE(deviceIsCpu()) << "the tests run on PoCL's CPU device";
    if (source->get_storage() == TextureStorage::buffer) {
        for (const cl_mem memory : {handle(source), handle(destination), static_cast<cl_mem>(buffer->get_memory())}) {
            void* host = hostPointerOf(memory);
            ASSERT_NE(host, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(host) % kHugePage, 0u);
            EXPECT_TRUE(hugePagesAdvised(host)) << mappingFlags(host);
        }
        EXPECT_EQ(hostPointerOf(handle(test::emptyTexture(64, 64))), nullptr) << "small buffers are the driver's";
    } else {
        EXPECT_EQ(source->get_storage(), TextureStorage::image);
    }
}

TEST(LargeMemory, HostPixelsUnderATextureLiveUntilTheDriverDestroysIt) {
    test::gpuQueue();
    const ScopedTextureStorage storage(TextureStorage::buffer);
    const test::HostImage image = noise(512, 512, 9);
    auto pixels = std::make_shared<std::vector<float>>(image.values);
    const std::weak_ptr<std::vector<float>> watched = pixels;
    auto source = makeTextureOverHost(test::gpuQueue(), test::textureDesc(512, 512), pixels->data(), pixels);
    ASSERT_NE(source, nullptr);
    const auto destination = test::emptyTexture(512, 512);
    {
        PassKernel pass(test::gpuQueue(), source, destination);
        pass.process(); // queued; our references go before it has to have run
    }
    source.reset();
    pixels.reset();
    finish();
    EXPECT_EQ(test::download(destination).values, image.values);
    // Released by the driver once nothing uses the buffer: not leaked.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!watched.expired() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(watched.expired());
}

} // namespace
} // namespace lumivant
