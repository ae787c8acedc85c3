// Textures over host memory: in buffer storage a float RGBA texture is the host's pixels, so a
// kernel reads the host values without an upload and writes its result into the host memory of
// its destination, which the read back into that memory makes current without a copy; anything
// that is not in the host's layout (image storage, half floats, other channel counts) gets no
// such texture.
#include "gpu/HostTexture.h"
#include "gpu/PassKernel.h"
#include "gpu/TextureStorage.h"
#include "TextureTestUtils.h"

#include <CL/cl.h>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace lumivant {
namespace {

bool deviceIsCpu(const void* queue) {
    cl_device_id device = nullptr;
    clGetCommandQueueInfo(static_cast<cl_command_queue>(const_cast<void*>(queue)), CL_QUEUE_DEVICE, sizeof(device),
                          &device, nullptr);
    cl_device_type type = 0;
    clGetDeviceInfo(device, CL_DEVICE_TYPE, sizeof(type), &type, nullptr);
    return (type & CL_DEVICE_TYPE_CPU) != 0;
}

TEST(HostTexture, InBufferStorageKernelsReadAndWriteTheHostPixels) {
    test::gpuQueue(); // the process's storage is settled first, then forced here
    const ScopedTextureStorage storage(TextureStorage::buffer);
    const auto desc = test::textureDesc(37, 23);
    auto input = std::make_shared<std::vector<float>>(37 * 23 * 4);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(-0.25f, 1.25f);
    for (float& v : *input) v = value(random);
    const std::vector<float> original = *input;
    auto output = std::make_shared<std::vector<float>>(input->size(), 0.0f);

    const auto source = makeTextureOverHost(test::gpuQueue(), desc, input->data(), input);
    const auto destination = makeTextureOverHost(test::gpuQueue(), desc, output->data(), output);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(destination, nullptr);
    EXPECT_EQ(source->get_storage(), TextureStorage::buffer);
    PassKernel(test::gpuQueue(), source, destination).process();
    ASSERT_EQ(clFinish(static_cast<cl_command_queue>(const_cast<void*>(test::gpuQueue()))), CL_SUCCESS);
    if (deviceIsCpu(test::gpuQueue())) {
        // What the textures are for: the device works in the host's memory, no copy in or out.
        EXPECT_EQ(*output, original) << "written in place before any read back";
    }
    ASSERT_TRUE(destination->get_contents(output->data(), output->size() * sizeof(float)).ok());
    EXPECT_EQ(*output, original);
    // Read into other memory, as any texture reads.
    std::vector<float> copy;
    ASSERT_TRUE(destination->get_contents(copy).ok());
    EXPECT_EQ(copy, original);
    EXPECT_EQ(*input, original) << "the source is only read";

    // The texture keeps the pixels' owner: they outlive the caller's reference.
    std::weak_ptr<std::vector<float>> kept = output;
    output.reset();
    EXPECT_FALSE(kept.expired());
}

TEST(HostTexture, NoneWhereTheTexelsAreNotInTheHostLayout) {
    std::vector<float> pixels(8 * 4 * 4);
    auto owner = std::make_shared<int>();
    test::gpuQueue();
    {
        const ScopedTextureStorage storage(TextureStorage::image);
        EXPECT_EQ(makeTextureOverHost(test::gpuQueue(), test::textureDesc(8, 4), pixels.data(), owner), nullptr);
    }
    const ScopedTextureStorage storage(TextureStorage::buffer);
    TextureDesc half = test::textureDesc(8, 4);
    half.pixel_format = TextureDesc::rgba16float;
    EXPECT_EQ(makeTextureOverHost(test::gpuQueue(), half, pixels.data(), owner), nullptr);
    TextureDesc one = test::textureDesc(8, 4);
    one.channels = 1;
    EXPECT_EQ(makeTextureOverHost(test::gpuQueue(), one, pixels.data(), owner), nullptr);
    EXPECT_EQ(makeTextureOverHost(test::gpuQueue(), test::textureDesc(8, 4), nullptr, owner), nullptr);
}

} // namespace
} // namespace lumivant
