// Work sizes, argument encoding and kernel launches on the real device.
#include "gpu/ClHelper.h"
#include "gpu/Kernel.h"
#include "gpu/Math.h"
#include "gpu/MemoryHolder.h"
#include "gpu/PassKernel.h"
#include "support/GpuTestEnvironment.h"
#include "support/ThrownMessage.h"
#include "TestKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <thread>
#include <vector>

namespace lumivant {
namespace {

using test::kTestProgram;

using test::messageOf;

// Calls only the static size calculation, so the table holds whatever the device; the launch test
// below ties the same rule to real kernels.
TEST(WorkSize, RuleTable) {
    struct Case {
        std::size_t m;
        std::uint64_t blockX, blockY;
    };
    // The first number is the most work items a group may hold, and a block never exceeds it: 256
    // gives 16 x 16, 128 gives 16 x 8. 300 is the uneven case, where 18 x 16 = 288 leaves 12 items
    // unused; 16, 8 and 1 stay a single row.
    for (const Case& c : {Case{256, 16, 16}, Case{128, 16, 8}, Case{512, 32, 16}, Case{1024, 64, 16},
                          Case{2048, 64, 32}, Case{300, 18, 16}, Case{16, 16, 1}, Case{4096, 128, 32},
                          Case{8, 8, 1}, Case{1, 1, 1}}) {
        auto size = CommandEncoder::compute_size(c.m, 1, 1, 1);
        EXPECT_EQ(size.block[0], c.blockX) << "m=" << c.m;
        EXPECT_EQ(size.block[1], c.blockY) << "m=" << c.m;
        EXPECT_EQ(size.block[2], 1u);
    }
    // The grid is rounded up to whole blocks of 16 x 16: 1920 is already 120 blocks, while 1080
    // needs 68 blocks and becomes 1088. threads_in_grid counts groups and not items, so it is 120
    // * 68 = 8160.
    auto hd = CommandEncoder::compute_size(256, 1920, 1080, 1);
    EXPECT_EQ(hd.grid, (std::array<std::uint64_t, 3>{1920, 1088, 1}));
    EXPECT_EQ(hd.threads_in_grid, 8160u);
    // The block for 16 items is 16 x 1, so a width of 1 grows to 16 while the height stays 1.
    auto tiny = CommandEncoder::compute_size(16, 1, 1, 1);
    EXPECT_EQ(tiny.grid, (std::array<std::uint64_t, 3>{16, 1, 1}));
    // Blocks are one item deep, so the depth passes through without rounding.
    EXPECT_EQ(CommandEncoder::compute_size(256, 10, 10, 5).grid[2], 5u);
}

// A Function launched over a chosen size, writing what it saw into a buffer.
class LaunchProbe : public Kernel {
public:
    // Both textures are null, so nothing is bound ahead of setup() and there is no texture to take
    // a work size from; that is why get_encoder_size() is overridden.
    LaunchProbe(std::shared_ptr<MemoryHolder> out, CommandEncoder::Size size)
        : Kernel(test::gpuQueue(), "kernel_test_launch", nullptr, nullptr, true, kTestProgram), out_(std::move(out)),
          size_(size) {}
    // The kernel's one parameter is the output buffer, set here by explicit index.
    void setup(CommandEncoder& encoder) override { encoder.set(out_, 0); }
    // This is the wanted size before rounding; the launch itself extends it to whole blocks.
    CommandEncoder::Size get_encoder_size() override { return size_; }

private:
    std::shared_ptr<MemoryHolder> out_;
    CommandEncoder::Size size_;
};

// Compares what the kernel saw on the device with what compute_size predicts, so the launch code
// and the rule cannot drift apart.
TEST(WorkSize, DeviceLaunchFollowsTheRule) {
    auto out = MemoryHolder::Make(test::gpuQueue(), 5 * sizeof(int));
    for (CommandEncoder::Size size : {CommandEncoder::Size{1920, 1080, 1}, CommandEncoder::Size{300, 1, 1}}) {
        LaunchProbe probe(out, size);
        // The expectation starts from this kernel's own group limit, which depends on the device,
        // so no block size is written down here.
        const auto expected = CommandEncoder::compute_size(probe.get_block_max_size(), size.width, size.height, 1);
        probe.process();
        // The kernel writes five ints: block width, block height, grid width, grid height and the
        // number of dimensions.
        std::vector<int> seen(5);
        ASSERT_TRUE(out->get_contents(seen.data(), seen.size() * sizeof(int)).ok());
        EXPECT_EQ(seen[0], static_cast<int>(expected.block[0]));
        EXPECT_EQ(seen[1], static_cast<int>(expected.block[1]));
        EXPECT_EQ(seen[2], static_cast<int>(expected.grid[0]));
        EXPECT_EQ(seen[3], static_cast<int>(expected.grid[1]));
        EXPECT_EQ(seen[4], 2); // a one-texel-high launch still runs in two dimensions
    }
    // PoCL's CPU device allows 4096 items per group: 128 x 32 blocks, seen by the kernel itself.
    const auto* device = static_cast<const clHelper::Device*>(test::gpuPool().get_default_device());
    if (device->vendor.find("pocl") != std::string::npos || device->name.find("pthread") != std::string::npos) {
        // 4096 is a multiple of both 128 and 32, so the grid needs no rounding and the full block
        // fits in each direction.
        LaunchProbe probe(out, {4096, 4096, 1});
        // Stops here if the limit is different, since the literal block sizes below follow from
        // 4096 only.
        ASSERT_EQ(probe.get_block_max_size(), 4096u);
        probe.process();
        std::vector<int> seen(5);
        ASSERT_TRUE(out->get_contents(seen.data(), seen.size() * sizeof(int)).ok());
        EXPECT_EQ(seen[0], 128);
        EXPECT_EQ(seen[1], 32);
    }
}

// The kernel copies each argument it receives into the output as floats, which shows how the host
// values were laid out for it. The slots run 3 + 4 + 1 + 4 + 1 + 1 + 1 + 1 + 1 + 9 + 4 = 30; a new
// argument moves every later index in the checks.
TEST(CommandEncoder, ByteLayoutOfArguments) {
    const void* queue = test::gpuQueue();
    auto out = MemoryHolder::Make(queue, 30 * sizeof(float));
    Function function(queue, "kernel_test_arguments", true, kTestProgram);
    arma::fmat33 matrix;
    for (int i = 0; i < 9; ++i) {
        // Armadillo numbers elements down the columns, so matrix(1) is row 1 of column 0. The
        // check below expects the nine values back in this same order.
        matrix(i) = static_cast<float>(i) + 0.5f;
    }
    arma::fvec3 plain = {7.0f, 8.0f, 9.0f};
    math::float3 v3{1.0f, 2.0f, 3.0f};
    function.execute([&](CommandEncoder& encoder) {
        encoder.set(out, 0);
        encoder.set(v3, 1);
        encoder.set(v3, 2); // read as float4: the fourth component is the padding
        // Parameter 3 is an int, and a single byte is refused there, as the next test shows; a
        // bool therefore has to reach the driver widened to four bytes.
        encoder.set(true, 3);
        // Three flags travel as a four-component vector whose last component is zero, hence 1, 0,
        // 1, 0 on the way back.
        encoder.set(std::array<bool, 3>{true, false, true}, 4);
        encoder.set(math::float2{4.0f, 5.0f}, 5);
        // -300 needs both its sign and its second byte to survive, so a narrowed or unsigned
        // transfer would show.
        encoder.set(std::int16_t{-300}, 6);
        // 200 is above the signed byte range; read as signed it would come back as -56.
        encoder.set(std::uint8_t{200}, 7);
        encoder.set(0.25f, 8);
        // The casts hand over the fixed-size objects as their general Armadillo base types, whose
        // size is known only at run time.
        encoder.set(static_cast<const arma::Mat<float>&>(matrix), 9);
        encoder.set(static_cast<const arma::Col<float>&>(plain), 10);
        return CommandEncoder::Size{1, 1, 1};
    });
    std::vector<float> seen(30);
    ASSERT_TRUE(out->get_contents(seen.data(), seen.size() * sizeof(float)).ok());
    EXPECT_EQ(std::vector<float>(seen.begin(), seen.begin() + 3), (std::vector<float>{1, 2, 3}));
    // The same float3 read as a float4: its three values followed by a padding component that must
    // be zero and not leftover memory.
    EXPECT_EQ(std::vector<float>(seen.begin() + 3, seen.begin() + 7), (std::vector<float>{1, 2, 3, 0}));
    EXPECT_EQ(seen[7], 1.0f);
    EXPECT_EQ(std::vector<float>(seen.begin() + 8, seen.begin() + 12), (std::vector<float>{1, 0, 1, 0}));
    EXPECT_EQ(seen[12], 4.0f);
    EXPECT_EQ(seen[13], 5.0f);
    EXPECT_EQ(seen[14], -300.0f);
    EXPECT_EQ(seen[15], 200.0f);
    EXPECT_EQ(seen[16], 0.25f);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(seen[17 + i], static_cast<float>(i) + 0.5f);
    }
    // A three-element column vector is padded like a float3, so four values come back and the last
    // is zero.
    EXPECT_EQ(std::vector<float>(seen.begin() + 26, seen.begin() + 30), (std::vector<float>{7, 8, 9, 0}));
}

TEST(CommandEncoder, BindingErrorsNameKernelAndIndex) {
    const void* queue = test::gpuQueue();
    Function function(queue, "kernel_test_arguments", true, kTestProgram);
    EXPECT_EQ(messageOf([&] {
                  function.execute([&](CommandEncoder& encoder) {
                      // The cast gives the null a pointer type for overload selection. The index
                      // is the last parameter of this overload, which is why the message reports
                      // 8.
                      encoder.set(static_cast<const void*>(nullptr), 4, 8);
                      return CommandEncoder::Size{1, 1, 1};
                  });
              }),
              "Unable to pass to kernel kernel_test_arguments the memory object at index: 8");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The digits of the error code stay open because they come from the driver.
    EXPECT_EQ(messageOf([&] {
                  function.execute([&](CommandEncoder& encoder) {
                      encoder.set(std::int8_t{1}, 3); // an int argument: one byte is refused

                      return CommandEncoder::Size{1, 1, 1};
                  });
              }).rfind("Unable to pass to kernel kernel_test_arguments bytes at index: 3, error code: -", 0),
              0u);
}

TEST(CommandEncoder, LaunchRefusesUnboundArguments) {
    const void* queue = test::gpuQueue();
    auto out = MemoryHolder::Make(queue, 5 * sizeof(int));
    // A first object binds everything and runs; a second object sharing the kernel handle binds
    // nothing and must not run with the first one's arguments.
    LaunchProbe bound(out, {4, 4, 1});
    // OpenCL keeps arguments on the cl_kernel after a launch, so the driver would accept a second
    // launch with nothing bound. The refusal has to come from tracking what each execute() call
    // bound itself.
    bound.process();
    Function unbound(queue, "kernel_test_launch", true, kTestProgram);
    // Read after the first launch, so an unchanged count proves that the refused call never
    // reached the device.
    const auto launches = Function::launch_count();
    EXPECT_EQ(messageOf([&] { unbound.execute([](CommandEncoder&) { return CommandEncoder::Size{4, 4, 1}; }); }),
              "Unable to enqueue kernel: kernel_test_launch argument at index: 0 is not bound");
    EXPECT_EQ(Function::launch_count(), launches);
}

TEST(Kernel, TexturesBindInOrderAndGiveTheWorkSize) {
    const void* queue = test::gpuQueue();
    // 33 x 17 is an odd size that generally does not divide into blocks, so the launched grid can
    // be larger than the texture and the edge texels matter.
    auto destination = TextureHolder::Make(queue, test::textureDesc(33, 17));
    class Fill : public Kernel {
    public:
        // With no source, the destination becomes the first bound argument and supplies the work
        // size; this class does not override get_encoder_size().
        Fill(std::shared_ptr<TextureHolder> dst)
            : Kernel(test::gpuQueue(), "kernel_test_fill", nullptr, std::move(dst), true, kTestProgram) {}
        // Binding by order goes on after the destination, so the colour needs no index and works
        // whether a texture takes one argument or two.
        void setup(CommandEncoder& encoder) override { encoder.bind(math::float4{0.5f, 1.5f, 2.5f, 1.0f}); }
    };
    Fill fill(destination);
    fill.process();
    std::vector<float> pixels;
    ASSERT_TRUE(destination->get_contents(pixels).ok());
    // Steps one RGBA texel at a time and checks its first and last channels.
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        ASSERT_EQ(pixels[i], 0.5f);
        ASSERT_EQ(pixels[i + 3], 1.0f);
    }

    // Neither a texture nor an override gives this kernel a size, so process() has to throw before
    // launching anything.
    Kernel bare(queue, "kernel_test_launch", nullptr, nullptr, true, kTestProgram);
    const auto launches = Function::launch_count();
    EXPECT_EQ(messageOf([&] { bare.process(); }), "get_encoder_size must be defined for kernel: kernel_test_launch");
    EXPECT_EQ(Function::launch_count(), launches);

    // The constructor itself throws, so the object is built inside the lambda where the message
    // can be caught.
    EXPECT_EQ(messageOf([&] { Kernel missing(queue, "kernel_not_there", nullptr, nullptr, true, kTestProgram); }),
              "Unable to create kernel for: kernel_not_there");
    // A failed creation is not remembered as a kernel.
    EXPECT_EQ(messageOf([&] { Kernel missing(queue, "kernel_not_there", nullptr, nullptr, true, kTestProgram); }),
              "Unable to create kernel for: kernel_not_there");

    auto viewport = std::make_shared<ViewPortHolder>(ViewPortHolder::Pair{0, 0}, ViewPortHolder::Pair{1, 1},
                                                     ViewPortHolder::Pair{100, 100}, ViewPortHolder::Pair{50, 50});
    // The viewport starts out null. After setting, the comparison is between shared pointers, so
    // the same object must come back and not an equal copy.
    EXPECT_FALSE(bare.get_viewport());
    bare.set_viewport(viewport);
    EXPECT_EQ(bare.get_viewport(), viewport);
}

TEST(Kernel, MakeTextureAndLimits) {
    Command command(test::gpuQueue(), false);
    // The dimensions choose the type: a depth above 1 gives 3D, otherwise a height of 1 gives 1D
    // and anything taller 2D.
    EXPECT_EQ(command.make_texture(8, 8, 1)->get_type(), TextureDesc::i2D);
    EXPECT_EQ(command.make_texture(8, 1, 1)->get_type(), TextureDesc::i1D);
    auto volume = command.make_texture(4, 4, 3);
    EXPECT_EQ(volume->get_type(), TextureDesc::i3D);
    EXPECT_EQ(volume->get_pixel_format(), TextureDesc::rgba32float);
    // Only lower bounds are checked, because the real limits depend on the device.
    auto limit = command.get_max_texture_size(TextureDesc::i2D);
    EXPECT_GE(limit.width, 8192u);
    EXPECT_GE(limit.height, 8192u);
    EXPECT_GE(command.get_max_texture_size(TextureDesc::i3D).width, 256u);
}

// Builds an RGBA image in which red is the column and green the row, so a shifted or transposed
// copy shows up. All values are small integers, which float holds exactly, so tests can compare
// without a tolerance.
std::vector<float> ramp(std::uint64_t width, std::uint64_t height) {
    std::vector<float> pixels(width * height * 4);
    for (std::uint64_t y = 0; y < height; ++y) {
        for (std::uint64_t x = 0; x < width; ++x) {
            float* p = &pixels[(y * width + x) * 4];
            p[0] = static_cast<float>(x);
            p[1] = static_cast<float>(y);
            // The product is taken before the remainder: at x = 5, y = 3 this is 15 % 7 = 1.
            p[2] = static_cast<float>(x * y % 7);
            p[3] = 1.0f;
        }
    }
    return pixels;
}

TEST(PassKernel, CopiesEqualSizesExactly) {
    const void* queue = test::gpuQueue();
    const auto pixels = ramp(100, 50);
    auto source = TextureHolder::Make(queue, test::textureDesc(100, 50), pixels.data());
    auto destination = TextureHolder::Make(queue, test::textureDesc(100, 50));
    PassKernel(queue, source, destination).process();
    std::vector<float> copied;
    ASSERT_TRUE(destination->get_contents(copied).ok());
    // Compares for exact equality: red grows by 1 per column, so even a sampling shift of 0.1
    // texel would change it and fail here.
    EXPECT_EQ(copied, pixels);
}

// Doubling the size resamples bilinearly with the fixed -0.1 texel shift: the last texel of a
// row mixes 0.9 of the last source texel with 0.1 of its left neighbour.
TEST(PassKernel, ResamplesWithTheFixedBilinearShift) {
    const void* queue = test::gpuQueue();
    const auto pixels = ramp(100, 50);
    auto source = TextureHolder::Make(queue, test::textureDesc(100, 50), pixels.data());
    auto destination = TextureHolder::Make(queue, test::textureDesc(200, 100));
    PassKernel(queue, source, destination, true).process();
    std::vector<float> out;
    ASSERT_TRUE(destination->get_contents(out).ok());
    auto at = [&](const std::vector<float>& image, std::uint64_t width, std::uint64_t x, std::uint64_t y, int c) {
        return image[(y * width + x) * 4 + c];
    };
    for (int c = 0; c < 4; ++c) {
        // The first texel has no left or upper neighbour to mix with, so it must equal the
        // source's edge texel.
        EXPECT_FLOAT_EQ(at(out, 200, 0, 0, c), at(pixels, 100, 0, 0, c));
        const float expected = 0.9f * at(pixels, 100, 99, 0, c) + 0.1f * at(pixels, 100, 98, 0, c);
        EXPECT_NEAR(at(out, 200, 199, 0, c), expected, 1e-4f) << c;
        // The weights are products of the one-dimensional ones: 0.9 * 0.9, twice 0.9 * 0.1, and
        // 0.1 * 0.1, which add up to 1. For blue only the texel at (99, 48) is nonzero, with 4752
        // % 7 = 6, so the corner is 0.09 * 6 = 0.54.
        const float corner = 0.81f * at(pixels, 100, 99, 49, c) + 0.09f * at(pixels, 100, 98, 49, c) +
                             0.09f * at(pixels, 100, 99, 48, c) + 0.01f * at(pixels, 100, 98, 48, c);
        EXPECT_NEAR(at(out, 200, 199, 99, c), corner, 1e-3f) << c;
    }
    // Red as a plain number, independent of the formula above: 0.9 * 99 + 0.1 * 98 = 98.9.
    EXPECT_NEAR(at(out, 200, 199, 0, 0), 98.9f, 1e-4f);
}

// Arguments bound in the order of the parameter list: a value of the wrong type (even of the same
// size, which the driver takes), one value too many or one too few never launches. A texture
// takes one argument as an image and two as a buffer (texels and size), and a texture of one
// storage never binds to the other storage's program.
TEST(CommandEncoder, BindInOrderRefusesWhatTheParameterListDoesNotTake) {
    const void* queue = test::gpuQueue();
    auto buffer = MemoryHolder::Make(queue, 30 * sizeof(float));
    // Each case carries two messages because a texture fills one argument as an image and two as a
    // buffer, which moves the index of the first failure or even changes its kind.
    struct Case {
        const char* kernel;
        std::function<void(CommandEncoder&)> bind;
        std::string image_message;
        std::string buffer_message;
    };
    for (const TextureStorage storage : {TextureStorage::image, TextureStorage::buffer}) {
        const bool image = storage == TextureStorage::image;
        std::shared_ptr<TextureHolder> source, destination, other;
        {
            // A texture keeps the storage it was created under, so this one still has the opposite
            // storage once the inner scope has ended.
            ScopedTextureStorage scoped(image ? TextureStorage::buffer : TextureStorage::image);
            other = TextureHolder::Make(queue, test::textureDesc(4, 4));
        }
        ScopedTextureStorage scoped(storage);
        source = TextureHolder::Make(queue, test::textureDesc(4, 4));
        destination = TextureHolder::Make(queue, test::textureDesc(4, 4));
        // Without this the messages below could be compared with those of the wrong storage.
        ASSERT_EQ(source->get_storage(), storage);
        // kernel_test_scale takes source, destination and two floats: 4 arguments as images, 2 + 2
        // + 1 + 1 = 6 as buffers. Leaving out the last float therefore reports index 3 or 5, and
        // one value too many reports 4 or 6. A plain buffer fits the texel pointer in buffer
        // storage, so that case fails only on the unbound size at index 1.
        const Case cases[] = {
            {"kernel_test_arguments",
             [&](CommandEncoder& e) {
                 // A float and an int are both four bytes, so only the comparison of type names
                 // can catch this one.
                 e.bind(buffer, math::float3{1, 2, 3}, math::float4{1, 2, 3, 0}, 1.0f);
             },
             "Unable to pass to kernel kernel_test_arguments float at index: 3, the parameter is int",
             "Unable to pass to kernel kernel_test_arguments float at index: 3, the parameter is int"},
            {"kernel_test_arguments",
             [&](CommandEncoder& e) {
                 e.bind(buffer, math::float3{1, 2, 3}, math::float4{1, 2, 3, 0}, std::uint8_t{1});
             },
             "Unable to pass to kernel kernel_test_arguments uchar at index: 3, the parameter is int",
             "Unable to pass to kernel kernel_test_arguments uchar at index: 3, the parameter is int"},
            {"kernel_test_fill",
             [&](CommandEncoder& e) {
                 // OpenCL's float3 takes as much room as a float4, so a size check would let it
                 // through. The destination ahead of it fills index 0 as an image, or 0 and 1 as a
                 // buffer.
                 e.bind(destination, math::float3{1, 2, 3});
             },
             "Unable to pass to kernel kernel_test_fill float3 at index: 1, the parameter is float4",
             "Unable to pass to kernel kernel_test_fill float3 at index: 2, the parameter is float4"},
            {"kernel_test_launch", [&](CommandEncoder& e) { e.bind(source); },
             "Unable to pass to kernel kernel_test_launch an image texture at index: 0, the parameter is int*",
             "Unable to pass to kernel kernel_test_launch an argument at index: 1, it takes 1"},
            {"kernel_test_scale", [&](CommandEncoder& e) { e.bind(buffer); },
             "Unable to pass to kernel kernel_test_scale a buffer at index: 0, the parameter is image2d_t",
             "Unable to enqueue kernel: kernel_test_scale argument at index: 1 is not bound"},
            {"kernel_test_scale", [&](CommandEncoder& e) { e.bind(source, 2.0f); },
             "Unable to pass to kernel kernel_test_scale float at index: 1, the parameter is image2d_t",
             "Unable to pass to kernel kernel_test_scale float at index: 2, the parameter is float4*"},
            {"kernel_test_scale", [&](CommandEncoder& e) { e.bind(other, destination, 2.0f, 1.0f); },
             "Unable to pass to kernel kernel_test_scale a buffer texture at index: 0, the parameter is image2d_t",
             "Unable to pass to kernel kernel_test_scale an image texture at index: 0, the parameter is float4*"},
            {"kernel_test_scale", [&](CommandEncoder& e) { e.bind(source, destination, 2.0f, 1.0f, 0.0f); },
             "Unable to pass to kernel kernel_test_scale an argument at index: 4, it takes 4",
             "Unable to pass to kernel kernel_test_scale an argument at index: 6, it takes 6"},
            {"kernel_test_scale", [&](CommandEncoder& e) { e.bind(source, destination, 2.0f); },
             "Unable to enqueue kernel: kernel_test_scale argument at index: 3 is not bound",
             "Unable to enqueue kernel: kernel_test_scale argument at index: 5 is not bound"},
        };
        for (const Case& c : cases) {
            // Created while the storage is forced, so that the program's parameters are those of
            // this storage: image2d_t or float4*.
            Function function(queue, c.kernel, true, kTestProgram);
            // Taken anew for each case, so a failure points to the case that launched.
            const auto launches = Function::launch_count();
            const std::string& expected = image ? c.image_message : c.buffer_message;
            EXPECT_EQ(messageOf([&] {
                          function.execute([&](CommandEncoder& encoder) {
                              c.bind(encoder);
                              return CommandEncoder::Size{4, 4, 1};
                          });
                      }),
                      expected);
            EXPECT_EQ(Function::launch_count(), launches) << expected;
        }
    }
}

// A Kernel's setup() binds on after the textures it was given (whatever arguments their storage
// takes); each launch starts again at the first argument.
TEST(CommandEncoder, BindInOrderContinuesAfterTheKernelsTextures) {
    const void* queue = test::gpuQueue();
    const auto pixels = ramp(9, 5);
    auto source = TextureHolder::Make(queue, test::textureDesc(9, 5), pixels.data());
    auto destination = TextureHolder::Make(queue, test::textureDesc(9, 5));
    class Scale : public Kernel {
    public:
        Scale(std::shared_ptr<TextureHolder> src, std::shared_ptr<TextureHolder> dst)
            : Kernel(test::gpuQueue(), "kernel_test_scale", std::move(src), std::move(dst), true, kTestProgram) {}
        // Runs on each process() call and reads the fields then, so changing them between launches
        // is enough.
        void setup(CommandEncoder& encoder) override { encoder.bind(factor, offset); }
        float factor = 1.0f, offset = 0.0f;
    };
    Scale scale(source, destination);
    // One object is launched twice on purpose: if the binding position were not reset, the second
    // launch would try to bind past the last parameter. An input of 1 gives 2.5 in the first round
    // and 2 in the second.
    for (const auto& [factor, offset] : {std::pair{2.0f, 0.5f}, std::pair{-1.0f, 3.0f}}) {
        scale.factor = factor;
        scale.offset = offset;
        scale.process();
        std::vector<float> out;
        ASSERT_TRUE(destination->get_contents(out).ok());
        ASSERT_EQ(out.size(), pixels.size());
        // Exact comparison works because the factors, offsets and pixels are all represented
        // exactly in float. Alpha is scaled like the other channels.
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], pixels[i] * factor + offset) << "factor " << factor << " at " << i;
    }

    class Fill : public Kernel {
    public:
        explicit Fill(std::shared_ptr<TextureHolder> dst)
            : Kernel(test::gpuQueue(), "kernel_test_fill", nullptr, std::move(dst), true, kTestProgram) {}
        // With only one texture ahead of it the colour lands on an earlier index than in Scale.
        // The four values differ, so swapped components would be noticed.
        void setup(CommandEncoder& encoder) override { encoder.bind(math::float4{0.25f, 0.5f, 0.75f, 1.0f}); }
    };
    Fill(destination).process();
    std::vector<float> filled;
    ASSERT_TRUE(destination->get_contents(filled).ok());
    // Compares whole texels, and since the texture still held Scale's result, any texel the fill
    // missed would show.
    for (std::size_t i = 0; i < filled.size(); i += 4)
        ASSERT_EQ((std::vector<float>(filled.begin() + i, filled.begin() + i + 4)),
                  (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
}

} // namespace
} // namespace lumivant

namespace lumivant {
namespace {

TEST(Kernel, HandlesAreSharedPerQueueAndProgram) {
    const void* queue = test::gpuQueue();
    // Borrowed from the pool, so it has to be handed back once the handles have been compared.
    const void* other = test::gpuPool().get_default_command_queue();
    Function a(queue, "kernel_lumivant_pass", false, "");
    Function b(queue, "kernel_lumivant_pass", false, "");
    Function onOtherQueue(other, "kernel_lumivant_pass", false, "");
    // The same kernel name in another program: only the program part of the key differs.
    Function fromTestProgram(queue, "kernel_lumivant_pass", true, kTestProgram);
    // Equal queue, name and program must give one shared handle. A different queue or a different
    // program must each give another, because arguments are stored on the handle.
    EXPECT_EQ(a.get_kernel_handle(), b.get_kernel_handle());
    EXPECT_NE(a.get_kernel_handle(), onOtherQueue.get_kernel_handle());
    EXPECT_NE(a.get_kernel_handle(), fromTestProgram.get_kernel_handle());
    test::gpuPool().return_command_queue(other);

    // And it runs that program's kernel (a fill), not the embedded copy.
    auto filled = TextureHolder::Make(queue, test::textureDesc(3, 2));
    fromTestProgram.execute([&](CommandEncoder& encoder) {
        encoder.bind(filled, math::float4{0.25f, 0.5f, 0.75f, 1.0f});
        // A bare Function has no textures to take a size from, so the binder returns the texture's
        // 3 x 2 itself.
        return CommandEncoder::Size{3, 2, 1};
    });
    std::vector<float> values;
    ASSERT_TRUE(filled->get_contents(values).ok());
    for (std::size_t i = 0; i < values.size(); i += 4)
        EXPECT_EQ(std::vector<float>(values.begin() + static_cast<long>(i), values.begin() + static_cast<long>(i) + 4),
                  (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
}

// Threads with their own queues make and run kernels at once; each gets its own result.
TEST(Kernel, ThreadsOnTheirOwnQueuesRunIndependently) {
    constexpr int kThreads = 4;
    std::vector<const void*> queues;
    for (int i = 0; i < kThreads; ++i) {
        // The queues are taken before any thread starts, one for each, so the threads compete only
        // in creating and running kernels.
        queues.push_back(test::gpuPool().get_default_command_queue());
    }
    // -1 matches no thread number, so a thread that stops early cannot pass. Each thread writes
    // only its own element here and in errors, which needs no lock.
    std::vector<float> results(kThreads, -1.0f);
    std::vector<std::string> errors(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run.
        threads.emplace_back([&, i] {
            // An exception that leaves a thread function ends the whole process, so it is kept as
            // text and checked on the main thread.
            try {
                const void* queue = queues[i];
                std::vector<float> pixels(64 * 32 * 4, static_cast<float>(i));
                auto source = TextureHolder::Make(queue, test::textureDesc(64, 32), pixels.data());
                auto destination = TextureHolder::Make(queue, test::textureDesc(64, 32));
                // The image goes back and forth, 40 copies in all, and ends in source. It is
                // filled with the thread's number, so a mix-up with another thread's textures
                // would bring in a different value.
                for (int round = 0; round < 20; ++round) {
                    PassKernel(queue, source, destination).process();
                    PassKernel(queue, destination, source).process();
                }
                std::vector<float> out;
                if (Error e = source->get_contents(out); !e.ok()) {
                    throw std::runtime_error(e.message());
                }
                results[i] = out.back();
            } catch (const std::exception& e) {
                errors[i] = e.what();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Runs only after every join, so the results are complete and the queues are no longer in use
    // when they are returned.
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(errors[i], "");
        EXPECT_EQ(results[i], static_cast<float>(i));
        EXPECT_TRUE(test::gpuPool().return_command_queue(queues[i]));
    }
}

} // namespace
} // namespace lumivant

namespace lumivant {
namespace {

// Two Functions of one kernel on one queue share its cl_kernel: each launch must run with the
// arguments its own binder bound, even while another thread binds the same kernel.
TEST(Kernel, SharedKernelLaunchesWithItsOwnArguments) {
    // Unlike the previous test, both threads use this one queue and therefore the same cl_kernel.
    const void* queue = test::gpuQueue();
    constexpr int kThreads = 2;
    constexpr int kRounds = 400;
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            // Each thread has its own Function and its own one-texel texture; what they share is
            // the kernel handle behind them.
            Function fill(queue, "kernel_test_fill", true, kTestProgram);
            auto texture = TextureHolder::Make(queue, test::textureDesc(1, 1));
            for (int round = 0; round < kRounds; ++round) {
                // Gives each launch its own value: thread 0 uses 0 to 399 and thread 1 uses 400 to
                // 799. A result left from an earlier round or taken from the other thread can
                // therefore never look right.
                const float value = static_cast<float>(i * kRounds + round);
                // Setting arguments on one cl_kernel from two threads is not thread-safe in
                // OpenCL, so execute() has to keep binding and enqueueing together. If the other
                // thread's arguments slipped in between, its texture would be filled and this one
                // would keep its old value.
                fill.execute([&](CommandEncoder& encoder) {
                    encoder.bind(texture, math::float4{value, value, value, value});
                    return CommandEncoder::Size{1, 1, 1};
                });
                std::vector<float> out;
                // The order matters: the first texel is read only once the read back succeeded and
                // returned data.
                if (!texture->get_contents(out).ok() || out.empty() || out[0] != value)
                    ++wrong[i];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
}

} // namespace
} // namespace lumivant
