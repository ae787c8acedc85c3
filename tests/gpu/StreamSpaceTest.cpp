// The program's stream-space record: its transport as one kernel argument, its identity records
// and its transfer-function rule, against values written out here; and the command's empty hook.
#include "gpu/Command.h"
#include "gpu/Function.h"
#include "gpu/MemoryHolder.h"
#include "gpu/TransformTypes.h"
#include "TransferCurves.h"
#include "support/GpuTestEnvironment.h"
#include "TestKernels.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace lumivant {
namespace {

using test::kTestProgram;

// The count is in floats, while get_contents takes bytes. A failed read is recorded without
// stopping the test, so the comparison that follows still runs on a vector of the requested
// length.
std::vector<float> download(const std::shared_ptr<MemoryHolder>& buffer, std::size_t count) {
    std::vector<float> values(count);
    EXPECT_TRUE(buffer->get_contents(values.data(), count * sizeof(float)).ok());
    return values;
}

TEST(StreamSpaceRecord, ArrivesFieldForField) {
    // Every field a value of its own, so a shifted or missing field shows.
    ColorSpace space;
    space.type = 30; // camera
    space.expandable = 1;
    space.transform_func.is_identity = 0;
    // The two matrices hold 100 to 115 and 200 to 215, so swapped matrices, a transposed one or an
    // offset of a single element all change the result.
    for (int i = 0; i < 16; ++i) {
        space.transform_func.cs_forward_matrix[static_cast<std::size_t>(i)] = 100.0f + static_cast<float>(i);
        space.transform_func.cs_inverse_matrix[static_cast<std::size_t>(i)] = 200.0f + static_cast<float>(i);
    }
    space.transform_func.gamma = {1, 0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f};
    space.transform_func.log = {1, 10.5f, 11.5f, 12.5f, 13.5f, 14.5f, 15.5f, 16.5f, 17.5f, 18.5f, 19.5f};
    space.transform_lut.is_identity = 0;
    // The null pointer has no counterpart among the expected values: only the three numbers before
    // it are compared for each table.
    space.transform_lut.forward = {1, 33, 3, nullptr};
    space.transform_lut.inverse = {0, 17, 4, nullptr};

    std::vector<float> expected{30, 1, 0};
    for (int i = 0; i < 16; ++i)
        expected.push_back(100.0f + static_cast<float>(i));
    for (int i = 0; i < 16; ++i)
        expected.push_back(200.0f + static_cast<float>(i));
    expected.insert(expected.end(), {1, 0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f});
    expected.insert(expected.end(), {1, 10.5f, 11.5f, 12.5f, 13.5f, 14.5f, 15.5f, 16.5f, 17.5f, 18.5f, 19.5f});
    expected.insert(expected.end(), {0, 1, 33, 3, 0, 17, 4});
    // 3 leading values, 32 matrix elements, 7 for gamma, 11 for log and 7 for the tables make 60.
    // The buffer sizes and download counts below repeat this number, so a new field has to change
    // all of them.
    ASSERT_EQ(expected.size(), 60u);

    const auto out = MemoryHolder::Make(test::gpuQueue(), 60 * sizeof(float));
    Function function(test::gpuQueue(), "kernel_test_stream_space", true, kTestProgram);
    function.execute([&](CommandEncoder& encoder) {
        encoder.set(out, 0);
        encoder.set(space, 1);
        return CommandEncoder::Size{1, 1, 1};
    });
    // Exact equality works because each value is a whole number or a half, which a float holds
    // without rounding.
    EXPECT_EQ(download(out, 60), expected);
    // Bound in order, the record passes the parameter check too.
    const auto again = MemoryHolder::Make(test::gpuQueue(), 60 * sizeof(float));
    // The second run writes to a fresh buffer, so values left by the first run cannot make it
    // pass.
    function.execute([&](CommandEncoder& encoder) {
        encoder.bind(again, space);
        return CommandEncoder::Size{1, 1, 1};
    });
    EXPECT_EQ(download(again, 60), expected);
}

TEST(StreamSpaceRecord, IdentityRecords) {
    // The layout is that of the test above without its first two values, type and expandable: 1 +
    // 32 + 18 + 7 = 58.
    std::vector<float> expected{1};
    for (int matrix = 0; matrix < 2; ++matrix)
        for (int i = 0; i < 16; ++i)
            expected.push_back(i % 5 == 0 ? 1.0f : 0.0f);
    expected.insert(expected.end(), 7 + 11, 0.0f); // gamma and log disabled, every value 0
    // The table part: its identity flag is 1, then the forward and the inverse table each give 0,
    // 1, 4.
    expected.insert(expected.end(), {1, 0, 1, 4, 0, 1, 4});

    const auto out = MemoryHolder::Make(test::gpuQueue(), 58 * sizeof(float));
    Function function(test::gpuQueue(), "kernel_test_stream_space_identities", true, kTestProgram);
    function.execute([&](CommandEncoder& encoder) {
        encoder.set(out, 0);
        return CommandEncoder::Size{1, 1, 1};
    });
    EXPECT_EQ(download(out, 58), expected);
}

TEST(StreamSpaceRecord, TransformFollowsTheDirectionRule) {
    ColorSpace space;
    // The flag must be 0 for the curves to run at all, as the last check of this test shows. The
    // matrices keep their defaults and the expected values contain the curves alone, so the test
    // also relies on those defaults leaving colours unchanged.
    space.transform_func.is_identity = 0;
    space.transform_func.gamma = test::rec709GammaParameters();
    space.transform_func.gamma.enabled = 1;
    space.transform_func.log = test::logC800Parameters();

    // Values on both sides of every break.
    const std::vector<float> values{0.005f, 0.05f, 0.09f, 0.12f, 0.18f, 0.391007f, 0.5f, 0.8f};
    std::vector<float> in;
    // Each value fills all four components, and the loop below checks all four, so the fourth
    // component is expected to go through the curves like the others.
    for (float v : values)
        in.insert(in.end(), {v, v, v, v});
    const auto count = static_cast<std::int32_t>(values.size());
    const auto input = MemoryHolder::Make(test::gpuQueue(), in.data(), in.size() * sizeof(float), 1);
    const auto output = MemoryHolder::Make(test::gpuQueue(), in.size() * sizeof(float));
    Function function(test::gpuQueue(), "kernel_test_stream_space_transform", true, kTestProgram);
    const auto run = [&](const ColorSpace& s, std::int32_t direction) {
        function.execute([&](CommandEncoder& encoder) {
            encoder.set(input, 0);
            encoder.set(output, 1);
            // Count and direction are passed as 32-bit integers, the width of OpenCL's int,
            // whatever width size_t or the enum has on the host.
            encoder.set(count, 2);
            encoder.set(s, 3);
            encoder.set(direction, 4);
            return CommandEncoder::Size{values.size(), 1, 1};
        });
        return download(output, in.size());
    };
    // The lambdas in the table capture nothing, which is what lets them convert to plain function
    // pointers.
    struct Case {
        LMVT_TransformDirection direction;
        double (*expected)(double);
    };
    // Forward decodes the log curve and then applies the gamma curve; every other direction runs
    // the inverses in the opposite order.
    const Case cases[] = {
        {LMVT_Forward, [](double x) { return test::rec709Encode(test::logCDecode(x)); }},
        {LMVT_Inverse, [](double x) { return test::logCEncode(test::rec709Decode(x)); }},
        {LMVT_None, [](double x) { return test::logCEncode(test::rec709Decode(x)); }},
    };
    for (const Case& c : cases) {
        const std::vector<float> result = run(space, c.direction);
        // The reference is computed in double and the kernel's result comes back as float, hence a
        // tolerance instead of equality.
        for (std::size_t i = 0; i < values.size(); ++i)
            for (int component = 0; component < 4; ++component)
                EXPECT_NEAR(result[i * 4 + static_cast<std::size_t>(component)], c.expected(values[i]), 2e-5)
                    << "direction " << c.direction << ", value " << values[i];
    }
    space.transform_func.is_identity = 1; // the curves are not applied
    // Gamma is still enabled here, so the identity flag has to win over the curve's own switch.
    // The input must come back bit for bit equal in value, with no tolerance.
    EXPECT_EQ(run(space, LMVT_Forward), in);
}

TEST(Command, EmptyHookIsAnOverridableSlotThatDoesNothing) {
    struct Probe : Command {
        using Command::Command;
        void hook() override { ++calls; }
        int calls = 0;
    };
    Probe probe(test::gpuQueue(), false);
    // Calling through a base reference shows that dispatch reaches the override, which is how code
    // holding a Command would call it.
    Command& command = probe;
    command.hook();
    EXPECT_EQ(probe.calls, 1);
    // A plain Command can be constructed, so the hook must keep a body in the base class: making
    // it pure virtual would stop this line compiling. The second argument is what
    // get_wait_completed returns below.
    Command plain(test::gpuQueue(), true);
    plain.hook(); // nothing happens, nothing changes
    EXPECT_TRUE(plain.get_wait_completed());
    EXPECT_EQ(plain.get_command_queue(), test::gpuQueue());
}

} // namespace
} // namespace lumivant
