// The borders of a 24 MP export beside the memory pass over the image: the decoded 8- and 16-bit
// BGR pixels made float RGBA by the first kernel (with the working space's cube: Display P3 into
// sRGB) against the host conversion it replaces (toFloatRGBA, then the texture over its floats
// converted by the cube kernel), and the filmed floats made 8-bit BGR by the last kernel against the
// host's toBGR8. Run under `taskset -c 0,1` for the two-core figures.
#include "imaging/DeviceConversions.h"
#include "imaging/IccManager.h"
#include "imaging/ImageConversions.h"
#include "imaging/WorkingSpace.h"

#include "gpu/HostTexture.h"
#include "gpu/TextureHolder.h"
#include "support/BenchQueue.h"
#include "support/KernelBench.h"

#include <opencv2/core.hpp>

#include <benchmark/benchmark.h>

#include <CL/cl.h>

#include <memory>
#include <optional>

namespace {

using namespace lumivant;

constexpr int kWidth = static_cast<int>(bench::kWidth24Mp);
constexpr int kHeight = static_cast<int>(bench::kHeight24Mp);
constexpr const char* kProfile = "Display P3";

const IccManager& registry() {
    static const IccManager icc(LUMIVANT_BENCH_ICC_DIR, {});
    return icc;
}

const cv::Mat& decoded24Mp(int depth) {
    static const auto make = [](int d) {
        cv::Mat bgr(kHeight, kWidth, CV_MAKETYPE(d, 3));
        cv::randu(bgr, 0, d == CV_16U ? 65536 : 256);
        return bgr;
    };
    static const cv::Mat eight = make(CV_8U);
    static const cv::Mat sixteen = make(CV_16U);
    return depth == CV_16U ? sixteen : eight;
}

void finish() { clFinish(static_cast<cl_command_queue>(const_cast<void*>(bench::benchQueue()))); }

std::optional<CubeLookup> workingSpaceCube(bool withCube) {
    std::optional<CubeLookup> cube;
    if (withCube && !workingSpaceCubeOnDevice(bench::benchQueue(), kProfile, registry(), cube)) {
        return std::nullopt;
    }
    return cube;
}

// Decoded bytes read, float RGBA written.
std::size_t inTraffic(const cv::Mat& decoded) { return decoded.total() * decoded.elemSize() + bench::kBytes24MpRgbaFloat; }

void firstKernel(benchmark::State& state, int depth, bool withCube) {
    const cv::Mat& decoded = decoded24Mp(depth);
    const std::optional<CubeLookup> cube = workingSpaceCube(withCube);
    if (withCube && !cube) {
        state.SkipWithError("no cube");
        return;
    }
    bench::timeKernel(state, inTraffic(decoded), [&] {
        const auto texture = decodedToTexture(bench::benchQueue(), decoded, cube ? &*cube : nullptr);
        finish();
    });
}

// The earlier road: the float conversion on the host, the texture over its floats, the cube kernel.
void hostConversion(benchmark::State& state, int depth, bool withCube) {
    const cv::Mat& decoded = decoded24Mp(depth);
    bench::timeKernel(state, inTraffic(decoded), [&] {
        const cv::Mat rgba = toFloatRGBA(decoded);
        if (withCube) {
            TextureDesc desc;
            desc.width = static_cast<std::uint64_t>(rgba.cols);
            desc.height = static_cast<std::uint64_t>(rgba.rows);
            auto texture = makeTextureOverHost(bench::benchQueue(), desc, const_cast<float*>(rgba.ptr<float>()),
                                               std::make_shared<const cv::Mat>(rgba));
            if (!texture) texture = TextureHolder::Make(bench::benchQueue(), desc, rgba.ptr<float>());
            if (!convertToWorkingSpaceOnDevice(bench::benchQueue(), texture, kProfile, registry()))
                state.SkipWithError("no cube");
            finish();
        }
        benchmark::DoNotOptimize(rgba.data);
    });
}

const cv::Mat& filmed24Mp() {
    static const cv::Mat rgba = [] {
        cv::Mat image(kHeight, kWidth, CV_32FC4);
        cv::randu(image, -0.1f, 1.1f);
        return image;
    }();
    return rgba;
}

void BM_FirstKernel8Bit24Mp(benchmark::State& state) { firstKernel(state, CV_8U, false); }
void BM_HostToFloat8Bit24Mp(benchmark::State& state) { hostConversion(state, CV_8U, false); }
void BM_FirstKernel16Bit24Mp(benchmark::State& state) { firstKernel(state, CV_16U, false); }
void BM_HostToFloat16Bit24Mp(benchmark::State& state) { hostConversion(state, CV_16U, false); }
void BM_FirstKernelWithCube8Bit24Mp(benchmark::State& state) { firstKernel(state, CV_8U, true); }
void BM_HostToFloatThenCube8Bit24Mp(benchmark::State& state) { hostConversion(state, CV_8U, true); }

void BM_LastKernel8Bit24Mp(benchmark::State& state) {
    const auto texture = TextureHolder::Make(bench::benchQueue(),
                                             [] {
                                                 TextureDesc desc;
                                                 desc.width = bench::kWidth24Mp;
                                                 desc.height = bench::kHeight24Mp;
                                                 return desc;
                                             }(),
                                             filmed24Mp().ptr<float>());
    const std::size_t traffic = bench::kBytes24MpRgbaFloat + filmed24Mp().total() * 3;
    bench::timeKernel(state, traffic, [&] { benchmark::DoNotOptimize(textureToBGR(bench::benchQueue(), texture).data); });
}

// The earlier road's end: the floats read back over the host image (nothing copied), then toBGR8.
void BM_HostToBGR8From24Mp(benchmark::State& state) {
    const std::size_t traffic = bench::kBytes24MpRgbaFloat + filmed24Mp().total() * 3;
    bench::timeKernel(state, traffic, [&] { benchmark::DoNotOptimize(toBGR8(filmed24Mp()).data); });
}

BENCHMARK(BM_FirstKernel8Bit24Mp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HostToFloat8Bit24Mp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FirstKernel16Bit24Mp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HostToFloat16Bit24Mp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FirstKernelWithCube8Bit24Mp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HostToFloatThenCube8Bit24Mp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LastKernel8Bit24Mp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HostToBGR8From24Mp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
