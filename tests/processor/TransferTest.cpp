// Host pixels into textures and back, and the colour-stream input catalogue.
#include "FilmFixtures.h"

#include "gpu/MemoryHolder.h"
#include "processor/RgbaTransfer.h"
#include "processor/StreamInput.h"
#include "support/GpuTestEnvironment.h"

#include <CL/cl.h>
#include <gtest/gtest.h>

#include <cstring>

namespace lumivant::test {
namespace {

// Pixels go up from host memory and come back with no conversion asked for, so the result must
// match to the last bit. Odd sizes such as 37 by 23 would show rows that were padded or shifted on
// the way.
TEST(HostTransfer, RoundTripIsBitExact) {
    const auto pixels = randomPixels(37, 23, 11);
    Rgba2Texture in(gpuQueue(), pixels.data(), 37, 23);
    ASSERT_TRUE(in.get_texture());
    EXPECT_EQ(in.get_texture()->get_width(), 37u);
    EXPECT_EQ(in.get_texture()->get_pixel_format(), TextureDesc::rgba32float);
    std::vector<float> back(pixels.size());
    RgbaFromTexture(gpuQueue(), back.data(), back.size() * sizeof(float), in.get_texture());
    // Comparing bytes is stricter than comparing floats: 0.0f and -0.0f are equal as floats but
    // differ here.
    EXPECT_EQ(std::memcmp(back.data(), pixels.data(), pixels.size() * sizeof(float)), 0);
}

// The last argument of both transfers says that the pointer is device memory. The pixels therefore
// reach the host only through get_contents at the end.
TEST(HostTransfer, DeviceBufferBecomesTheTextureDirectly) {
    const auto pixels = randomPixels(9, 4, 12);
    auto buffer = MemoryHolder::Make(gpuQueue(), pixels.data(), pixels.size() * sizeof(float), 1);
    // Read after the buffer is made, so that only the texture's construction lies between the two
    // counts. An equal count proves that no kernel was launched for it.
    const auto launches = Function::launch_count();
    Rgba2Texture in(gpuQueue(), static_cast<const float*>(buffer->get_memory()), 9, 4, true);
    EXPECT_EQ(Function::launch_count(), launches);
    auto out = MemoryHolder::Make(gpuQueue(), pixels.size() * sizeof(float));
    RgbaFromTexture(gpuQueue(), static_cast<float*>(out->get_memory()), out->get_length(), in.get_texture(), true);
    std::vector<float> back(pixels.size());
    ASSERT_TRUE(out->get_contents(back.data(), back.size() * sizeof(float)).ok());
    EXPECT_EQ(back, pixels);
}

// The fifth constructor argument asks for a half-float texture, and the matching flag on the way
// back widens it to floats. A half has 11 significant bits, so a value just under 1 is rounded by
// at most about 0.00024, well inside the tolerance of 0.001.
TEST(HostTransfer, HalfTexturesComeBackAsFloats) {
    const auto pixels = randomPixels(13, 7, 13);
    Rgba2Texture in(gpuQueue(), pixels.data(), 13, 7, false, true);
    EXPECT_EQ(in.get_texture()->get_pixel_format(), TextureDesc::rgba16float);
    // The fill of -1 makes an element that the transfer left unwritten stand out against a pixel
    // value of zero or more.
    std::vector<float> back(pixels.size(), -1.0f);
    RgbaFromTexture(gpuQueue(), back.data(), back.size() * sizeof(float), in.get_texture(), false, true);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        ASSERT_NEAR(back[i], pixels[i], 1e-3f) << i;
}

TEST(HostTransfer, FailuresThrowAndNullPixelsKeepTheTexture) {
    const auto pixels = randomPixels(5, 5, 14);
    Rgba2Texture in(gpuQueue(), pixels.data(), 5, 5);
    const auto texture = in.get_texture();
    // Null pixels replace the recorded size but not the texture: afterwards the width reads 8
    // while the texture is still the 5 by 5 one. Code that needs the real size must ask the
    // texture.
    in.set(nullptr, 8, 8, false);
    EXPECT_EQ(in.get_texture(), texture);
    EXPECT_EQ(in.get_width(), 8u);
    std::vector<float> shortBuffer(10);
    // The texture needs 5 * 5 * 4 = 100 floats and the buffer has 10.
    EXPECT_THROW(RgbaFromTexture(gpuQueue(), shortBuffer.data(), shortBuffer.size() * sizeof(float), texture),
                 std::runtime_error);
    EXPECT_THROW(RgbaFromTexture(gpuQueue(), shortBuffer.data(), 0, nullptr), std::runtime_error);
    // Nothing may still run on the device when the process ends: the driver would be building a
    // kernel while it is torn down.
    EXPECT_EQ(clFinish(static_cast<cl_command_queue>(const_cast<void*>(gpuQueue()))), CL_SUCCESS);
}

// A caller's device buffer shorter than the texture is refused in both directions, whether a
// kernel converts the pixels or the driver copies them.
TEST(HostTransfer, ShortDeviceBuffersAreRefused) {
    const auto pixels = randomPixels(6, 4, 16);
    // Eight floats are two RGBA pixels, while a 6 by 4 texture needs 96 floats.
    auto shortBuffer = MemoryHolder::Make(gpuQueue(), pixels.data(), 8 * sizeof(float), 1);
    const auto* shortPixels = static_cast<const float*>(shortBuffer->get_memory());
    for (const bool half : {false, true})
        EXPECT_THROW(Rgba2Texture(gpuQueue(), shortPixels, 6, 4, true, half), std::exception) << half;
    // Naming a kernel forces the converting path even for a full-float texture, so the length
    // check has to cover that path too.
    EXPECT_THROW(Rgba2Texture(gpuQueue(), shortPixels, 6, 4, true, false, "kernel_buffer_to_texture_ap0_acescct"),
                 std::runtime_error);

    // Both textures are filled from the full host array, which leaves the target buffer as the
    // only thing that is too short below.
    Rgba2Texture full(gpuQueue(), pixels.data(), 6, 4);
    Rgba2Texture half(gpuQueue(), pixels.data(), 6, 4, false, true);
    auto* target = static_cast<float*>(shortBuffer->get_memory());
    EXPECT_THROW(RgbaFromTexture(gpuQueue(), target, shortBuffer->get_length(), full.get_texture(), true),
                 std::runtime_error);
    EXPECT_THROW(RgbaFromTexture(gpuQueue(), target, shortBuffer->get_length(), half.get_texture(), true, true),
                 std::runtime_error);
    // A refusal must come before any write: the buffer still holds the first eight floats it was
    // made with.
    std::vector<float> kept(8);
    ASSERT_TRUE(shortBuffer->get_contents(kept.data(), kept.size() * sizeof(float)).ok());
    EXPECT_EQ(kept, std::vector<float>(pixels.begin(), pixels.begin() + 8));
}

TEST(HostTransfer, AcesCctKernelsRoundTrip) {
    std::vector<float> pixels = randomPixels(6, 3, 15);
    Rgba2Texture in(gpuQueue(), pixels.data(), 6, 3, false, false, "kernel_buffer_to_texture_ap0_acescct");
    std::vector<float> encoded(pixels.size());
    // No kernel is named here, so this reads the stored values as they are. They must differ from
    // the input, or two kernels that did nothing would pass the round trip.
    RgbaFromTexture(gpuQueue(), encoded.data(), encoded.size() * sizeof(float), in.get_texture());
    EXPECT_NE(encoded, pixels);
    std::vector<float> back(pixels.size());
    RgbaFromTexture(gpuQueue(), back.data(), back.size() * sizeof(float), in.get_texture(), false, false,
                    "kernel_texture_to_buffer_acescct_ap0");
    for (std::size_t i = 0; i < pixels.size(); ++i)
        ASSERT_NEAR(back[i], pixels[i], 1e-4f) << i;
}

TEST(HostTransfer, SizeFromTexture) {
    // A null texture gives a size of zero in each dimension, and a 2D texture gets a depth of 1.
    EXPECT_EQ(make_size_from_texture(nullptr), (CommandEncoder::Size{0, 0, 0}));
    EXPECT_EQ(make_size_from_texture(blankTexture(7, 3)), (CommandEncoder::Size{7, 3, 1}));
}

TEST(StreamInputCatalogue, LookupsAndDefaults) {
    processor::ps::StreamInput input;
    // A new catalogue holds one entry, at index 0. Index 1 is therefore already past the end and,
    // like the negative ones, falls back to the default space.
    for (int index : {-1, -7, 1, 100})
        EXPECT_EQ(input.color_space(index).id, "rec_709_g22") << index;
    EXPECT_EQ(input.color_space(0).id, "by_pass");
    ColorSpace log;
    log.id = "log_c";
    log.name = "Log C";
    EXPECT_TRUE(input.add(log));
    ColorSpace again = log;
    again.name = "Other caption";
    // The id decides what counts as a duplicate. The second entry is refused as a whole, so its
    // caption cannot be found afterwards either.
    EXPECT_FALSE(input.add(again));
    EXPECT_EQ(input.spaces().size(), 2u);
    EXPECT_EQ(input.index_of_id("log_c"), 1);
    EXPECT_EQ(input.index_of_id("LOG_C"), -1);
    EXPECT_EQ(input.index_of_caption("By Pass"), 0);
    EXPECT_EQ(input.index_of_caption("Other caption"), -1);
}

} // namespace
} // namespace lumivant::test
