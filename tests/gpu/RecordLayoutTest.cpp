// The records the host hands to kernels are declared once for both compilers; this checks that
// the OpenCL compiler lays each one out as the host compiler does (size and every field offset).
#include "gpu/Kernel.h"
#include "gpu/MemoryHolder.h"
#include "state/ColorSpaceTypes.h"
#include "support/GpuTestEnvironment.h"
#include "tests/gpu/kernels/shared_records.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumivant {
namespace {

struct Layout {
    const char* what;
    std::uint32_t host;
};

#define LMVT_HOST_SIZE(record) Layout{#record " size", static_cast<std::uint32_t>(sizeof(record))},
#define LMVT_HOST_OFFSET(record, field) Layout{#record "." #field, static_cast<std::uint32_t>(offsetof(record, field))},
const std::vector<Layout> kHostLayouts = {LMVT_SHARED_RECORDS(LMVT_HOST_SIZE, LMVT_HOST_OFFSET)};
#undef LMVT_HOST_SIZE
#undef LMVT_HOST_OFFSET

TEST(SharedRecords, DeviceLaysThemOutAsTheHost) {
    const void* queue = test::gpuQueue();
    auto out = MemoryHolder::Make(queue, kHostLayouts.size() * sizeof(std::uint32_t));
    Function function(queue, "kernel_test_record_layouts", true, "tests/gpu/kernels/test_kernels.cl");
    function.execute([&](CommandEncoder& encoder) {
        encoder.set(out, 0);
        return CommandEncoder::Size{1, 1, 1};
    });
    std::vector<std::uint32_t> device(kHostLayouts.size());
    ASSERT_TRUE(out->get_contents(device.data(), device.size() * sizeof(std::uint32_t)).ok());
    for (std::size_t i = 0; i < kHostLayouts.size(); ++i)
        EXPECT_EQ(device[i], kHostLayouts[i].host) << kHostLayouts[i].what;
}

} // namespace
} // namespace lumivant
