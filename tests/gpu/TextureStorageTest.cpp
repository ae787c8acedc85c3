// Both texture storages on the same inputs: every sampler rule the library uses (nearest with
// clamped coordinates, the bilinear filter with its -0.1 shift, bicubic reads, the normalised
// linear sampler with mirrored repeat in 1D, 2D and 3D), writes of every dimension, half-float
// textures and in-place passes give the same values from images and from buffers, on ramps,
// impulses and random inputs reaching outside [0, 1].
#include "gpu/EdgesDetector.h"
#include "gpu/FastBlur.h"
#include "gpu/Function.h"
#include "gpu/Math.h"
#include "gpu/MorphKernel.h"
#include "gpu/UnaryKernel.h"
#include "TextureTestUtils.h"

#include <armadillo>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

namespace lumivant {
namespace {

using test::HostImage;
using test::Texel;

// Values agree within 1e-5 (relative above 1). Two cases need more, for reasons of their own:
// the edge kernel squares luma differences of samples and multiplies them by 3 x strength, so
// the samplers' last-bit differences (under 1e-6) grow to 2e-5; and a pipeline with half-float
// intermediates can see such a difference move a value across a half's rounding boundary, one
// half step (2^-11 relative) apart.
constexpr float kTolerance = 1e-5f;
constexpr float kEdgeTolerance = 1e-4f;
constexpr float kHalfStepTolerance = 1.0f / 1024.0f;

struct Input {
    const char* name;
    HostImage image;
};

// 37 x 23: odd sizes, so every edge and the resampling grids meet uneven texel counts.
std::vector<Input> inputs() {
    constexpr std::uint64_t w = 37, h = 23;
    std::mt19937 random(21);
    std::uniform_real_distribution<float> value(-0.25f, 1.25f);
    return {
        {"ramp",
         test::makeImage(
             w, h,
             [](std::uint64_t x, std::uint64_t y) {
                 return Texel{x / float(w - 1), y / float(h - 1), (x + y) / float(w + h - 2), 1.0f - x / float(w - 1)};
             })},
        {"impulse", test::makeImage(w, h,
                                    [](std::uint64_t x, std::uint64_t y) {
                                        const bool lit =
                                            (x == 18 && y == 11) || (x == 0 && y == 0) || (x == w - 1 && y == h - 1);
                                        return lit ? Texel{1.0f, 0.5f, 0.25f, 1.0f} : Texel{0.0f, 0.0f, 0.0f, 0.0f};
                                    })},
        {"random", test::makeImage(w, h,
                                   [&](std::uint64_t, std::uint64_t) {
                                       return Texel{value(random), value(random), value(random), value(random)};
                                   })},
    };
}

// Runs `body` with every texture and program in one storage and returns what it read back.
std::vector<float> in_storage(TextureStorage storage, const std::function<std::vector<float>()>& body) {
    ScopedTextureStorage scoped(storage);
    return body();
}

void expectStoragesAgree(const std::string& what, const std::function<std::vector<float>()>& body, float tolerance) {
    const std::vector<float> image = in_storage(TextureStorage::image, body);
    const std::vector<float> buffer = in_storage(TextureStorage::buffer, body);
    ASSERT_EQ(image.size(), buffer.size()) << what;
    ASSERT_FALSE(image.empty()) << what;
    std::size_t differing = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < image.size(); ++i) {
        const bool same = (std::isnan(image[i]) && std::isnan(buffer[i])) || image[i] == buffer[i] ||
                          std::abs(image[i] - buffer[i]) <= tolerance * std::max(1.0f, std::abs(image[i]));
        if (!same && differing++ == 0) first = i;
    }
    EXPECT_EQ(differing, 0u) << what << ": first at value " << first << " (texel " << first / 4 << ", component "
                             << first % 4 << "): image " << image[first] << ", buffer " << buffer[first];
}

std::shared_ptr<TextureHolder> texture(const HostImage& image,
                                       TextureDesc::PixelFormat format = TextureDesc::rgba32float) {
    TextureDesc desc = test::textureDesc(image.width, image.height, format);
    return TextureHolder::Make(test::gpuQueue(), desc, image.values.data());
}

std::shared_ptr<TextureHolder> blank(std::uint64_t width, std::uint64_t height, std::uint64_t depth = 1,
                                     TextureDesc::PixelFormat format = TextureDesc::rgba32float) {
    TextureDesc desc = test::textureDesc(width, height, format);
    desc.depth = depth;
    desc.type = depth > 1 ? TextureDesc::i3D : height == 1 ? TextureDesc::i1D : TextureDesc::i2D;
    return TextureHolder::Make(test::gpuQueue(), desc);
}

// A texture of the given shape holding the input's values in order (repeated as needed).
std::shared_ptr<TextureHolder> shaped(const HostImage& image, std::uint64_t width, std::uint64_t height,
                                      std::uint64_t depth) {
    std::vector<float> values(width * height * depth * 4);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = image.values[i % image.values.size()];
    TextureDesc desc = test::textureDesc(width, height);
    desc.depth = depth;
    desc.type = depth > 1 ? TextureDesc::i3D : height == 1 ? TextureDesc::i1D : TextureDesc::i2D;
    return TextureHolder::Make(test::gpuQueue(), desc, values.data());
}

std::vector<float> contents(const std::shared_ptr<TextureHolder>& texture) {
    std::vector<float> values;
    EXPECT_TRUE(texture->get_contents(values).ok());
    if (texture->get_pixel_format() == TextureDesc::rgba16float) {
        std::vector<std::uint16_t> halves(values.size() * 2);
        std::memcpy(halves.data(), values.data(), halves.size() * 2);
        halves.resize(texture->get_length() / 2);
        values.assign(halves.begin(), halves.end()); // the bits compared as numbers: equal halves only
    }
    return values;
}

// Launches a kernel of the library over `size` and returns the result texture's contents.
std::vector<float> run(const char* kernel, CommandEncoder::Size size, const std::shared_ptr<TextureHolder>& result,
                       const std::function<void(CommandEncoder&)>& bind) {
    Function function(test::gpuQueue(), kernel, true, {});
    function.execute([&](CommandEncoder& encoder) {
        bind(encoder);
        return size;
    });
    return contents(result);
}

using Case = std::function<std::vector<float>(const HostImage&)>;

struct NamedCase {
    const char* name;
    Case run;
    float tolerance = kTolerance;
};

// Source to destination kernels of the library: (source, destination, extra arguments).
NamedCase twoTextures(const char* kernel, std::uint64_t width, std::uint64_t height,
                      std::function<void(CommandEncoder&)> extra = {}, float tolerance = kTolerance) {
    return {kernel,
            [=](const HostImage& image) {
                const auto source = texture(image);
                const auto destination = blank(width, height);
                return run(kernel, {width, height, 1}, destination, [&](CommandEncoder& e) {
                    e.bind(source, destination);
                    if (extra) extra(e);
                });
            },
            tolerance};
}

TEST(TextureStorage, KernelsAgreeInBothStorages) {
    const std::vector<NamedCase> cases = {
        // The nearest sampler: the same size, mirrored and turned copies, reads past the edges.
        twoTextures("kernel_lumivant_pass", 37, 23),
        twoTextures("kernel_flip", 37, 23, [](CommandEncoder& e) { e.bind(std::uint32_t{1}, std::uint32_t{1}); }),
        twoTextures("kernel_rotate90", 23, 37, [](CommandEncoder& e) { e.bind(std::int32_t{1}); }),
        twoTextures("kernel_crop", 20, 10, [](CommandEncoder& e) { e.bind(std::int32_t{25}, std::int32_t{18}); }),
        twoTextures("kernel_dilate", 37, 23,
                    [](CommandEncoder& e) {
                        e.bind(std::int32_t{3}, arma::Col<std::int32_t>{1, 0});
                    }),
        twoTextures("kernel_erode", 37, 23,
                    [](CommandEncoder& e) {
                        e.bind(std::int32_t{4}, arma::Col<std::int32_t>{0, 1});
                    }),
        twoTextures("kernel_saturation_average", 37, 23,
                    [](CommandEncoder& e) {
                        e.bind(std::int32_t{2}, arma::Col<std::int32_t>{1, 0});
                    }),
        // The bilinear filter with its -0.1 shift, up and down; the bicubic reads and the box.
        twoTextures("kernel_lumivant_pass", 61, 45),
        twoTextures("kernel_bilinear", 19, 11),
        twoTextures("kernel_bicubic", 61, 45),
        twoTextures("kernel_box_average", 19, 11),
        // The normalised linear sampler with mirrored repeat: taps that leave the image.
        twoTextures("kernel_smooth_bicubic", 61, 45),
        twoTextures("kernel_gauss", 37, 23,
                    [](CommandEncoder& e) {
                        e.bind(math::float2{3.0f, 0.0f});
                    }),
        twoTextures("kernel_lanczos", 37, 23,
                    [](CommandEncoder& e) {
                        e.bind(math::float2{0.0f, 2.5f});
                    }),
        twoTextures(
            "kernel_derivative_edges", 37, 23, [](CommandEncoder& e) { e.bind(2.0f, 4.0f); }, kEdgeTolerance),
        // Lookups: a 1D, a square and a cube table sampled at the input's (unclamped) colours.
        {"1D table",
         [](const HostImage& image) {
             const auto identity = texture(image);
             const auto table = shaped(image, 17, 1, 1);
             const auto result = blank(37, 23);
             return run("kernel_convert1DLut_to_2DLut", {37, 23, 1}, result,
                        [&](CommandEncoder& e) { e.bind(identity, result, table); });
         }},
        {"square table",
         [](const HostImage& image) {
             const auto identity = shaped(image, 5, 5, 5);
             const auto table = shaped(image, 64, 64, 1);
             const auto result = blank(5, 5, 5);
             return run("kernel_convert2DLut_to_3DLut", {5, 5, 5}, result,
                        [&](CommandEncoder& e) { e.bind(identity, result, table); });
         }},
        {"cube",
         [](const HostImage& image) {
             const auto identity = texture(image);
             const auto cube = shaped(image, 9, 7, 5);
             const auto result = blank(37, 23);
             return run("kernel_convert3DLut_to_2DLut", {37, 23, 1}, result,
                        [&](CommandEncoder& e) { e.bind(identity, result, cube); });
         }},
        {"clamped cube",
         [](const HostImage& image) {
             const auto source = texture(image);
             const auto cube = shaped(image, 9, 9, 9);
             const auto result = blank(37, 23);
             return run("kernel_color_deep_transform", {37, 23, 1}, result,
                        [&](CommandEncoder& e) { e.bind(source, result, cube, 0.75f); });
         }},
        {"film profile",
         [](const HostImage& image) {
             const auto source = texture(image);
             const auto under = shaped(image, 5, 5, 5), normal = shaped(image, 9, 9, 9), over = shaped(image, 7, 7, 7);
             const auto result = blank(37, 23);
             return run("kernel_lumivant_film_profile", {37, 23, 1}, result, [&](CommandEncoder& e) {
                 e.bind(source, result, under, normal, over, 0.8f, 0.5f, 0.3f, std::uint32_t{1}, 0.6f,
                        std::uint32_t{1});
             });
         }},
        // Writes of one and three dimensions.
        {"1D write",
         [](const HostImage&) {
             const auto result = blank(29, 1);
             return run("kernel_make1DLut", {29, 1, 1}, result, [&](CommandEncoder& e) {
                 e.bind(result, math::float2{1.5f, -0.25f});
             });
         }},
        {"3D write",
         [](const HostImage&) {
             const auto result = blank(6, 5, 4);
             return run("kernel_make3DLut", {6, 5, 4}, result, [&](CommandEncoder& e) {
                 e.bind(result, math::float2{0.9f, 0.05f});
             });
         }},
        // Half floats: written values are rounded to half precision, ties to even, beyond the
        // largest half to infinity; read back as the host's 16-bit values.
        {"half write",
         [](const HostImage& image) {
             HostImage scaled = image;
             const float scales[] = {1.0f, 3e-6f, 7e-5f, 70000.0f, 1.0f / 3.0f};
             for (std::size_t i = 0; i < scaled.values.size(); ++i)
                 scaled.values[i] *= scales[i % 5];
             const auto source = texture(scaled);
             const auto result = blank(37, 23, 1, TextureDesc::rgba16float);
             return run("kernel_lumivant_pass", {37, 23, 1}, result,
                        [&](CommandEncoder& e) { e.bind(source, result); });
         }},
        {"half read",
         [](const HostImage& image) {
             const auto halves = blank(37, 23, 1, TextureDesc::rgba16float);
             const auto source = texture(image);
             run("kernel_lumivant_pass", {37, 23, 1}, halves, [&](CommandEncoder& e) { e.bind(source, halves); });
             const auto result = blank(61, 45);
             return run("kernel_bicubic", {61, 45, 1}, result, [&](CommandEncoder& e) { e.bind(halves, result); });
         }},
        // Passes of the library's filters: half-float intermediates, channel planes written back
        // in place, the two-pass blurs, edges and morphology.
        {"fast blur",
         [](const HostImage& image) {
             const auto result = blank(37, 23);
             FastBlur(test::gpuQueue(), texture(image), result, 5.0f).process();
             return contents(result);
         }},
        {"gaussian blur in place",
         [](const HostImage& image) {
             const auto result = texture(image);
             GaussianBlur(test::gpuQueue(), result, result, std::array<float, 4>{3.0f, 3.0f, 6.0f, 0.0f}).process();
             return contents(result);
         }},
        {"optical resolution",
         [](const HostImage& image) {
             const auto result = blank(37, 23);
             OpticalResolution(test::gpuQueue(), texture(image), result, DeresolutionOptions{2.5f, 2.5f, 4.0f, 0.0f})
                 .process();
             return contents(result);
         }},
        {"edges",
         [](const HostImage& image) {
             const auto result = blank(37, 23);
             EdgesDetector(test::gpuQueue(), {0.5f, 2.0f, 1.5f, 3.0f}, texture(image), result).process();
             return contents(result);
         },
         kHalfStepTolerance},
        {"morphology",
         [](const HostImage& image) {
             const auto result = blank(37, 23);
             DilateKernel(test::gpuQueue(), texture(image), result, 2, 2).process();
             return contents(result);
         }},
    };
    for (const Input& input : inputs())
        for (const NamedCase& c : cases)
            expectStoragesAgree(
                std::string(c.name) + " on " + input.name, [&] { return c.run(input.image); }, c.tolerance);
}

// The buffers' linear filter in 1D and 3D at coordinates that are not numbers, infinite or beyond
// int's range: they read inside the table (they once indexed it at INT_MIN); the others are
// folded by mirrored repeat. The table's red value is 2 + i / 4 at texel i of its width (5 texels).
TEST(TextureStorage, BufferLookupsOfAnyCoordinateReadInsideTheTable) {
    test::gpuQueue(); // the process's own setting is made with its queue, before the scope's
    ScopedTextureStorage scoped(TextureStorage::buffer);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> coordinates = {nan, inf, -inf, 3e9f, -3e9f, 1e30f, -0.25f, 1.25f, 0.5f};
    // Mirrored repeat, then u = s * 5 - 0.5 between texels clamped to [0, 4].
    const auto expected = [](float p) {
        const float folded = std::abs(p - 2.0f * std::nearbyint(0.5f * p));
        const float u = std::clamp(folded * 5.0f - 0.5f, 0.0f, 4.0f);
        return 2.0f + u / 4.0f;
    };
    HostImage identity{static_cast<std::uint64_t>(coordinates.size()), 1, {}};
    for (const float c : coordinates)
        identity.values.insert(identity.values.end(), {c, c, c, 1.0f});
    HostImage ramp{5, 1, {}};
    for (int i = 0; i < 5; ++i)
        ramp.values.insert(ramp.values.end(), {2.0f + i / 4.0f, 0.0f, 0.0f, 1.0f});

    const auto source = texture(identity);
    const auto line = shaped(ramp, 5, 1, 1);
    const auto cube = shaped(ramp, 5, 5, 5); // every row repeats the ramp: red depends on x only
    const auto through1d = blank(identity.width, 1);
    const auto through3d = blank(identity.width, 1);
    const std::vector<float> read1d = run("kernel_convert1DLut_to_2DLut", {identity.width, 1, 1}, through1d,
                                          [&](CommandEncoder& e) { e.bind(source, through1d, line); });
    const std::vector<float> read3d = run("kernel_convert3DLut_to_2DLut", {identity.width, 1, 1}, through3d,
                                          [&](CommandEncoder& e) { e.bind(source, through3d, cube); });
    for (std::size_t i = 0; i < coordinates.size(); ++i) {
        SCOPED_TRACE(coordinates[i]);
        for (const std::vector<float>* read : {&read1d, &read3d}) {
            const float red = (*read)[i * 4];
            if (std::abs(coordinates[i]) < 4e9f) // folded exactly while half of it converts to int
                EXPECT_NEAR(red, expected(coordinates[i]), 1e-5f);
            else
                EXPECT_TRUE(std::isnan(red) || (red >= 2.0f && red <= 3.0f)) << red;
        }
    }
}

// Without a forced storage the device decides: buffers on PoCL's CPU device, images on GPUs.
TEST(TextureStorage, DeviceDecidesUnlessForced) {
    const void* queue = test::gpuQueue(); // the test process's setting is made with its queue
    const auto forced = forced_texture_storage();
    set_forced_texture_storage(std::nullopt);
    cl_device_id device = nullptr;
    clGetCommandQueueInfo(static_cast<cl_command_queue>(const_cast<void*>(queue)), CL_QUEUE_DEVICE, sizeof(device),
                          &device, nullptr);
    cl_device_type type = 0;
    clGetDeviceInfo(device, CL_DEVICE_TYPE, sizeof(type), &type, nullptr);
    const TextureStorage natural = texture_storage(test::gpuQueue());
    const auto made = TextureHolder::Make(test::gpuQueue(), test::textureDesc(2, 2))->get_storage();
    set_forced_texture_storage(forced);
    EXPECT_EQ(natural, (type & CL_DEVICE_TYPE_GPU) ? TextureStorage::image : TextureStorage::buffer);
    EXPECT_EQ(made, natural);

    for (const TextureStorage storage : {TextureStorage::image, TextureStorage::buffer}) {
        ScopedTextureStorage scoped(storage);
        EXPECT_EQ(texture_storage(test::gpuQueue()), storage);
        EXPECT_EQ(TextureHolder::Make(test::gpuQueue(), test::textureDesc(2, 2))->get_storage(), storage);
    }
    EXPECT_EQ(forced_texture_storage(), forced);

    EXPECT_EQ(texture_storage_named("image"), TextureStorage::image);
    EXPECT_EQ(texture_storage_named("buffer"), TextureStorage::buffer);
    EXPECT_EQ(texture_storage_named("Image"), std::nullopt);
    EXPECT_EQ(texture_storage_named(""), std::nullopt);
    EXPECT_EQ(to_string(TextureStorage::buffer), "buffer");
}

} // namespace
} // namespace lumivant
