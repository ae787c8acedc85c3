// Device buffers and textures on the real device.
#include "gpu/Command.h"
#include "gpu/MemoryHolder.h"
#include "gpu/ResourceFailure.h"
#include "gpu/TextureHolder.h"
#include "support/GpuTestEnvironment.h"
#include "support/ThrownMessage.h"

#include <CL/cl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>
#include <numeric>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace lumivant {
namespace {

// The context comes from the queue itself, so a raw buffer created in it can be used with that
// queue. The query only reads, but the OpenCL handle type is a non-const pointer, hence the
// const_cast.
cl_context contextOf(const void* queue) {
    cl_context context = nullptr;
    clGetCommandQueueInfo(static_cast<cl_command_queue>(const_cast<void*>(queue)), CL_QUEUE_CONTEXT, sizeof(context),
                          &context, nullptr);
    return context;
}

// Reads the count the runtime keeps for the object, so the handle must still be alive when this is
// called. A live object has at least one reference; 0 means that the query itself failed.
cl_uint referenceCount(cl_mem memory) {
    cl_uint count = 0;
    clGetMemObjectInfo(memory, CL_MEM_REFERENCE_COUNT, sizeof(count), &count, nullptr);
    return count;
}

using test::messageOf;

TEST(MemoryHolder, RoundTripsHostDataAndReportsShortTargets) {
    const void* queue = test::gpuQueue();
    std::vector<std::uint8_t> data(256);
    std::iota(data.begin(), data.end(), 0);
    auto buffer = MemoryHolder::Make(queue, data.data(), data.size(), 1);
    EXPECT_EQ(buffer->get_length(), 256u);
    EXPECT_NE(buffer->get_memory(), nullptr);
    // get_pointer gives the address of the stored handle rather than the handle, which is the form
    // clSetKernelArg takes for a memory object.
    EXPECT_EQ(*static_cast<void* const*>(buffer->get_pointer()), buffer->get_memory());

    // The vector starts empty, so this overload has to size it to the buffer's 256 bytes itself;
    // the pointer overload below gets a fixed room and has to check it.
    std::vector<std::uint8_t> back;
    Error read = buffer->get_contents(back);
    EXPECT_TRUE(read.ok()) << read.message();
    EXPECT_EQ(back, data);

    // 100 bytes cannot take 256. The call returns an error rather than throwing or copying a part,
    // and the 0xAB fill shows that the target was not touched.
    std::vector<std::uint8_t> small(100, 0xAB);
    Error shortRead = buffer->get_contents(small.data(), small.size());
    EXPECT_EQ(shortRead.value(), 603);
    EXPECT_EQ(shortRead.message(), "Buffer length not enough to copy memory object");
    EXPECT_EQ(small, std::vector<std::uint8_t>(100, 0xAB));

    // The typed zero picks the overload that takes a length; a bare 0 is also a null pointer
    // constant and could match the one that takes a handle.
    EXPECT_EQ(messageOf([&] { MemoryHolder::Make(queue, std::uint64_t{0}); }),
              "Device memory could not be allocated with size: 0");
}

TEST(MemoryHolder, HostNoAccessOnlyWithoutHostData) {
    const void* queue = test::gpuQueue();
    auto flagsOf = [](const std::shared_ptr<MemoryHolder>& holder) {
        cl_mem_flags flags = 0;
        clGetMemObjectInfo(static_cast<cl_mem>(holder->get_memory()), CL_MEM_FLAGS, sizeof(flags), &flags, nullptr);
        return flags;
    };
    auto empty = MemoryHolder::Make(queue, nullptr, 64, 8);
    EXPECT_TRUE(flagsOf(empty) & CL_MEM_HOST_NO_ACCESS);
    std::vector<std::uint8_t> data(64, 1);
    auto filled = MemoryHolder::Make(MemoryDesc{64, 0, 8}, queue, data.data());
    EXPECT_FALSE(flagsOf(filled) & CL_MEM_HOST_NO_ACCESS);
    EXPECT_TRUE(flagsOf(filled) & CL_MEM_READ_WRITE);

    // The switch is global and takes effect when a buffer is created, so it is set for this one
    // call and put back before the check; left at 1 it would change the buffers of later tests.
    use_shared_memory = 1;
    auto shared = MemoryHolder::Make(queue, 64);
    use_shared_memory = 0;
    EXPECT_TRUE(flagsOf(shared) & CL_MEM_ALLOC_HOST_PTR);
}

TEST(MemoryHolder, WrapsBuffersOnlyAndKeepsThemAlive) {
    const void* queue = test::gpuQueue();
    cl_int status = CL_SUCCESS;
    cl_mem raw = clCreateBuffer(contextOf(queue), CL_MEM_READ_WRITE, 4096, nullptr, &status);
    ASSERT_EQ(status, CL_SUCCESS);
    {
        // The description names no 4096, so the wrapper must ask the OpenCL object for its length.
        auto wrapper = MemoryHolder::Make(MemoryDesc{0, 1, 1}, queue, raw);
        EXPECT_EQ(wrapper->get_length(), 4096u);
        EXPECT_EQ(wrapper->get_memory(), raw);
        EXPECT_EQ(referenceCount(raw), 2u); // the wrapper holds its own reference
    }
    // The wrapper gave back exactly the one reference it took. Releasing more would free the
    // buffer under its owner, releasing none would leak it.
    EXPECT_EQ(referenceCount(raw), 1u);
    clReleaseMemObject(raw);

    {
        ScopedTextureStorage images(TextureStorage::image);
        auto texture = TextureHolder::Make(queue, test::textureDesc(4, 4));
        EXPECT_EQ(messageOf([&] { MemoryHolder::Make(queue, texture->get_memory()); }),
                  "Device memory is not a memory object");
    }
    {
        // A texture in buffer storage is a buffer of its texels.
        ScopedTextureStorage buffers(TextureStorage::buffer);
        auto texture = TextureHolder::Make(queue, test::textureDesc(4, 4));
        EXPECT_EQ(MemoryHolder::Make(queue, texture->get_memory())->get_length(), 4u * 4u * 16u);
    }
    EXPECT_EQ(messageOf([&] { MemoryHolder::Make(queue, static_cast<const void*>(nullptr)); }),
              "Device memory could not bind with device handler object");
}

TEST(TextureDesc, DefaultsEqualityAndLengths) {
    TextureDesc desc;
    EXPECT_EQ(desc.width, 0u);
    EXPECT_EQ(desc.height, 0u);
    EXPECT_EQ(desc.depth, 1u);
    EXPECT_EQ(desc.channels, 4u);
    EXPECT_EQ(desc.pixel_format, TextureDesc::rgba32float);
    EXPECT_EQ(desc.type, TextureDesc::i2D);
    EXPECT_EQ(desc.mem_flags, 1u);
    EXPECT_TRUE(desc.label.empty());

    // Equality leaves the label out and takes the memory flags in: descriptions that differ only
    // in their label compare equal, ones that differ in flags do not.
    TextureDesc labelled = desc;
    labelled.label = "other";
    EXPECT_EQ(desc, labelled);
    TextureDesc flagged = desc;
    flagged.mem_flags = 8;
    EXPECT_NE(desc, flagged);

    struct Case {
        TextureDesc::PixelFormat format;
        std::uint64_t bytes;
    };
    // 100 x 50 is 5,000 texels of four channels, so the 16-bit formats take 8 bytes a texel
    // (40,000), the 32-bit ones 16 (80,000) and the 8-bit one 4 (20,000).
    for (const Case& c : {Case{TextureDesc::rgba16float, 40000}, Case{TextureDesc::rgba32float, 80000},
                          Case{TextureDesc::rgba8uint, 20000}, Case{TextureDesc::rgba16uint, 40000},
                          Case{TextureDesc::rgba32uint, 80000}}) {
        TextureDesc d = test::textureDesc(100, 50, c.format);
        EXPECT_EQ(d.length(), c.bytes) << c.format;
    }
}

// Uploads a pattern in every pixel format and reads back the same bytes.
TEST(TextureHolder, AllFormatsRoundTrip) {
    const void* queue = test::gpuQueue();
    for (auto format : {TextureDesc::rgba16float, TextureDesc::rgba32float, TextureDesc::rgba8uint,
                        TextureDesc::rgba16uint, TextureDesc::rgba32uint}) {
        // Odd sides, 35 texels in all, so rows padded to a rounder width would show as shifted
        // bytes.
        TextureDesc desc = test::textureDesc(7, 5, format);
        std::vector<std::uint8_t> bytes(desc.length());
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // The bytes stay within 0 to 60, for example i = 2 gives 74 % 61 = 13. A half or float
            // whose top byte is at most 0x3C has a clear sign and an exponent below the all-ones
            // one, so no NaN or infinity turns up whose bits a transfer might change.
            bytes[i] = static_cast<std::uint8_t>((i * 37) % 61); // also a valid half pattern
        }
        auto texture = TextureHolder::Make(queue, desc, bytes.data());
        EXPECT_EQ(texture->get_length(), bytes.size());
        EXPECT_EQ(texture->get_pixel_format(), format);
        std::vector<std::uint8_t> back(bytes.size());
        Error read = texture->get_contents(back.data(), back.size());
        EXPECT_TRUE(read.ok()) << read.message();
        EXPECT_EQ(back, bytes) << "format " << format;
    }
}

TEST(TextureHolder, ReadsCopiesAndTheirErrors) {
    const void* queue = test::gpuQueue();
    TextureDesc desc = test::textureDesc(100, 50);
    std::vector<float> pixels(100 * 50 * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // Halves up to 9,999.5 are exact in a float and all differ, so the results can be compared
        // with == and a misplaced texel shows.
        pixels[i] = static_cast<float>(i) * 0.5f;
    }
    auto texture = desc.make(queue, pixels.data());

    std::vector<std::uint8_t> oneShort(texture->get_length() - 1, 0x5A);
    Error shortRead = texture->get_contents(oneShort.data(), oneShort.size());
    EXPECT_EQ(shortRead.value(), 603);
    EXPECT_EQ(shortRead.message(), "Texture length greater then buffer length");
    EXPECT_EQ(oneShort, std::vector<std::uint8_t>(texture->get_length() - 1, 0x5A));

    std::vector<float> values;
    EXPECT_TRUE(texture->get_contents(values).ok());
    EXPECT_EQ(values, pixels);

    auto buffer = MemoryHolder::Make(queue, texture->get_length());
    EXPECT_TRUE(texture->copy_to_device(buffer->get_memory()).ok());
    std::vector<std::uint8_t> copied;
    EXPECT_TRUE(buffer->get_contents(copied).ok());
    EXPECT_EQ(std::memcmp(copied.data(), pixels.data(), copied.size()), 0);
    auto tooSmall = MemoryHolder::Make(queue, 64);
    Error failedCopy = texture->copy_to_device(tooSmall->get_memory());
    EXPECT_EQ(failedCopy.value(), 400);
    EXPECT_EQ(failedCopy.message(), "Texture could not be copied to device");
    Error nullTarget = texture->copy_to_device(nullptr);
    EXPECT_EQ(nullTarget.value(), 603);
    EXPECT_EQ(nullTarget.message(), "Target buffer is undefined");

    // A new texture filled from a device buffer, and from textures of either storage.
    std::vector<std::shared_ptr<TextureHolder>> copies{TextureHolder::Make(queue, desc, buffer->get_memory(), true)};
    for (const TextureStorage storage : {TextureStorage::image, TextureStorage::buffer}) {
        ScopedTextureStorage scoped(storage);
        // The source texture is a temporary that lives until the end of this statement. The copies
        // are read after the loop, when their sources' holders are gone, so each copy must hold
        // texels of its own.
        copies.push_back(TextureHolder::Make(queue, desc, desc.make(queue, pixels.data())->get_memory(), true));
    }
    for (const auto& copy : copies) {
        std::vector<float> back;
        EXPECT_TRUE(copy->get_contents(back).ok());
        EXPECT_EQ(back, pixels);
    }
}

TEST(TextureHolder, MakeWrapsEveryFailureAsMemoryException) {
    const void* queue = test::gpuQueue();
    // Takes any callable and passes when it throws a memory_exception whose text begins as
    // expected. Another exception type is not caught here, so it leaves the helper and fails the
    // test.
    auto expectMemoryException = [](auto&& call, const std::string& expected) {
        try {
            call();
            ADD_FAILURE() << "no exception, expected " << expected;
        } catch (const texture::memory_exception& e) {
            // rfind from position 0 can match only at the start, so a result of 0 means a prefix;
            // what follows it may vary.
            EXPECT_EQ(std::string(e.what()).rfind(expected, 0), 0u) << e.what();
        }
    };
    // Larger than any device allows: named as such (the next test has the texts).
    try {
        TextureHolder::Make(queue, test::textureDesc(1u << 20, 1u << 20));
        ADD_FAILURE() << "no exception";
    } catch (const texture::memory_exception& e) {
        EXPECT_EQ(e.cause(), ResourceFailure::image_too_large) << e.what();
    }
    expectMemoryException([&] { TextureHolder::Make(queue, test::textureDesc(0, 0)); },
                          "TextureHolder::Make: Unable to create texture: ");
    expectMemoryException(
        [&] { TextureHolder::Make(queue, test::textureDesc(4, 4, TextureDesc::PixelFormat(9))); },
        "TextureHolder::Make: Unable to create texture: unknown pixel format 9");
    // Copying from something that is neither a 2D image nor a buffer.
    std::shared_ptr<TextureHolder> oneD;
    {
        ScopedTextureStorage images(TextureStorage::image);
        oneD = TextureHolder::Make(queue, test::textureDesc(16, 1, TextureDesc::rgba32float, TextureDesc::i1D));
    }
    // 4340 is CL_MEM_OBJECT_IMAGE1D, the type OpenCL reports for the source, so the text names
    // what was refused.
    expectMemoryException([&] { TextureHolder::Make(queue, test::textureDesc(16, 1), oneD->get_memory(), true); },
                          "TextureHolder::Make: Unable to copy image from object buffer type 4340");
}

// What TextureHolder::Make threw: its cause and text.
std::pair<ResourceFailure, std::string> failureOf(const void* queue, const TextureDesc& desc) {
    // A texture that can be made after all is dropped at once, and the pair returned below then
    // fails the comparison with a readable text. Exceptions of other types pass through to the
    // test.
    try {
        TextureHolder::Make(queue, desc);
    } catch (const texture::memory_exception& e) {
        return {e.cause(), e.what()};
    }
    return {ResourceFailure::none, "(no exception)"};
}

// A texture the device cannot hold says what happened, never a bare OpenCL code: an image side
// beyond the device's largest image (where textures are images), more texels than a buffer texture
// addresses, more bytes than the device's largest allocation. A buffer texture is not bound by the
// largest image: a panorama one texel wider than it is made at its full size.
TEST(TextureHolder, WhatTheDeviceCannotHoldIsNamedAndBuffersTakePanoramas) {
    const void* queue = test::gpuQueue();
    const auto largest = Command(queue, false).get_max_texture_size(TextureDesc::i2D);
    {
        const ScopedTextureStorage images(TextureStorage::image);
        // The height is the side at fault here and the width in the next check, so each expects
        // the limit of its own axis. The side is grouped in threes, the limit is not.
        EXPECT_EQ(failureOf(queue, test::textureDesc(1, 4000000)),
                  std::pair(ResourceFailure::image_too_large,
                            "image side 4,000,000 exceeds the device's largest image (" +
                                std::to_string(largest.height) + ")"));
        EXPECT_EQ(failureOf(queue, test::textureDesc(largest.width + 1, 2)),
                  std::pair(ResourceFailure::image_too_large,
                            "image side " + grouped(largest.width + 1) + " exceeds the device's largest image (" +
                                std::to_string(largest.width) + ")"));
    }
    const ScopedTextureStorage buffers(TextureStorage::buffer);
    const auto panorama = TextureHolder::Make(queue, test::textureDesc(largest.width + 1, 2));
    ASSERT_EQ(panorama->get_width(), largest.width + 1);
    std::vector<float> texels;
    EXPECT_TRUE(panorama->get_contents(texels).ok());
    EXPECT_EQ(texels.size(), (largest.width + 1) * 2 * 4);

    // 65,536 x 32,768 is 2^31 texels, one more than allowed. They would also take 32 GiB, so the
    // texel count has to be judged before the memory.
    EXPECT_EQ(failureOf(queue, test::textureDesc(65536, 32768)),
              std::pair(ResourceFailure::image_too_large,
                        std::string("an image of 65,536 x 32,768 texels exceeds the 2,147,483,647 texels a texture holds")));
    cl_device_id device = nullptr;
    cl_ulong allocation = 0;
    clGetCommandQueueInfo(static_cast<cl_command_queue>(const_cast<void*>(queue)), CL_QUEUE_DEVICE, sizeof(device),
                          &device, nullptr);
    clGetDeviceInfo(device, CL_DEVICE_MAX_MEM_ALLOC_SIZE, sizeof(allocation), &allocation, nullptr);
    // For a largest allocation of 4 GiB, 4,294,967,296 / 16 / 16,384 is 16,384 rows that fit
    // exactly, and the one added makes 16,385.
    const std::uint64_t rows = allocation / 16 / 16384 + 1; // 16 bytes a texel: one row more than fits
    // From 2^31 texels on, the texel limit would answer first and the cause below would be
    // another, so the test stops here on such a device.
    ASSERT_LT(rows * 16384, std::uint64_t{1} << 31) << "a device whose largest allocation is beyond the texels";
    const auto [cause, text] = failureOf(queue, test::textureDesc(16384, rows));
    EXPECT_EQ(cause, ResourceFailure::out_of_memory);
    // The size is rounded up to whole units of 2^20 bytes: 16,385 rows are 4,295,229,440 bytes,
    // 4,096.25 units, and read as 4,097. Only the start of the text is compared.
    EXPECT_EQ(text.rfind("not enough memory for a 16384 x " + std::to_string(rows) + " texture (" +
                             grouped((rows * 16384 * 16 + (1u << 20) - 1) >> 20) + " MB)",
                         0),
              0u)
        << text;
}

// The OpenCL statuses that name a host's or an image's cause.
TEST(ResourceFailure, StatusesThatNameAHostCause) {
    EXPECT_EQ(resource_failure_of(CL_INVALID_IMAGE_SIZE), ResourceFailure::image_too_large);
    for (const int status :
         {CL_MEM_OBJECT_ALLOCATION_FAILURE, CL_OUT_OF_RESOURCES, CL_OUT_OF_HOST_MEMORY, CL_INVALID_BUFFER_SIZE})
        EXPECT_EQ(resource_failure_of(status), ResourceFailure::out_of_memory) << status;
    for (const int status : {CL_SUCCESS, CL_INVALID_VALUE, CL_INVALID_KERNEL_ARGS, CL_BUILD_PROGRAM_FAILURE})
        EXPECT_EQ(resource_failure_of(status), ResourceFailure::none) << status;
    // -40 is the code of CL_INVALID_IMAGE_SIZE, yet the cause stays none: a number inside a
    // message is not parsed.
    EXPECT_EQ(resource_failure_of(std::runtime_error("Unable to create texture: -40")), ResourceFailure::none);
    EXPECT_EQ(resource_failure_of(resource_error(ResourceFailure::out_of_memory, "not enough memory for x (1 MB)")),
              ResourceFailure::out_of_memory);
    // The host's memory that ran out (a LUT's float texels) is no broken device either.
    EXPECT_EQ(resource_failure_of(std::bad_alloc()), ResourceFailure::out_of_memory);
}

} // namespace
} // namespace lumivant
