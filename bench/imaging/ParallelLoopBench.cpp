// A 24 MP strip TIFF read on the parallel loop, alone and while another thread keeps a colour
// conversion running on the same pool: the read beside it must keep its speed (a pool with a
// process-wide nesting guard ran it on one thread). Two cores: run under `taskset -c 0,1`.
#include "BenchImageFiles.h"

#include "imaging/ImageConversions.h"
#include "imaging/TiffStrips.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <atomic>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

using namespace lumivant;

// Written once per process (OpenCV's TIFF writer makes strips), removed at exit.
const std::string& stripTiff24Mp() {
    struct File {
        std::string path = (std::filesystem::temp_directory_path() /
                            ("lumivant-bench-strips-" + std::to_string(::getpid()) + ".tiff"))
                               .string();
        File() {
            cv::Mat image(bench::kFileHeight, bench::kFileWidth, CV_8UC3);
            cv::randu(image, 0, 256);
            cv::imwrite(path, image);
        }
        ~File() {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    };
    static const File file;
    return file.path;
}

void readStrips(benchmark::State& state) {
    for (auto _ : state) {
        auto image = readTiffStrips(stripTiff24Mp());
        if (!image || image->empty())
            state.SkipWithError("the strips were not read");
        benchmark::DoNotOptimize(image);
    }
}

void BM_StripTiffRead24Mp(benchmark::State& state) {
    stripTiff24Mp();
    readStrips(state);
}

void BM_StripTiffRead24MpBesideAColourConversion(benchmark::State& state) {
    stripTiff24Mp();
    const cv::Mat bgr(bench::kFileHeight, bench::kFileWidth, CV_8UC3, cv::Scalar(40, 90, 200));
    std::atomic<bool> stop = false;
    std::atomic<int> conversions = 0;
    std::jthread other([&] {
        while (!stop) {
            benchmark::DoNotOptimize(toFloatRGBA(bgr).data);
            ++conversions;
        }
    });
    while (conversions == 0)
        std::this_thread::yield(); // the other loop runs before the clock starts
    readStrips(state);
    stop = true;
    state.counters["conversions"] = conversions.load();
}

} // namespace

BENCHMARK(BM_StripTiffRead24Mp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StripTiffRead24MpBesideAColourConversion)->Unit(benchmark::kMillisecond)->UseRealTime();
