// The film filter as a render builds it: a new processor::Film per render over a 24-megapixel
// rgba32float image, with the colour-space transforms, the built-in default film's profile stage
// and the output blend. Reported as its mean time in memory passes over the image (one thread and
// every thread), with the device allocations and kernel launches of a render; bytes processed are
// the kernels' reads plus writes halved (the memory pass convention). The profile's LUTs come from
// the cache: a render launches only its chain's kernels.
// The second argument runs consecutive pointwise stages fused (1) or one kernel per stage (0, the
// reference path).
// BM_FilmPreview: the same film over a 1920 x 1280 preview as a slider move renders it (a new Film
// per render): with the pure colour stages read from their kept cube (the cube is baked before
// the timing), baked again every render (a colour slider moving: the film expand stage's black
// point changes each time), or run directly (no cubes); beside the memory pass over the preview's bytes.
// Run under taskset -c 0,1 (or with POCL_MAX_PTHREAD_COUNT=2) for the two-core figure.
#include "gpu/Function.h"
#include "gpu/MemoryHolder.h"
#include "processor/Base.h"
#include "processor/Film.h"
#include "processor/FilmProfileKernel.h"
#include "processor/PointwiseCubeKernel.h"
#include "processor/PointwiseRunKernel.h"
#include "profiles/FilmProfileCache.h"
#include "support/BenchQueue.h"
#include "support/KernelBench.h"
#include "support/MemoryPass.h"
#include "support/ProcessCpuTime.h"

#include <CL/cl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <vector>

namespace {

using namespace lumivant;

constexpr std::uint64_t kWidth = 6000;
constexpr std::uint64_t kHeight = 4000;

State filmState(bool withProfile) {
    State s;
    s.input.camera.include = false;
    s.print_options.include = false;
    s.input.space.id = "by_pass"; // keep the colour-space transforms in the chain
    s.grain_options.enabled = false; // the grain stages have a benchmark of their own
    if (withProfile) {
        const std::filesystem::path file =
            std::filesystem::path(LUMIVANT_FILM_PROFILES_DIR) / "film" / "adox-color-implosion-100.xmp";
        s.film.profile.set("adox-color-implosion-100", file.filename().string());
        s.film.profile.storage_dir_path = file.parent_path().string() + "/";
        s.film.profile.cache_dir_path = (std::filesystem::temp_directory_path() / "lumivant-bench-lut-cache").string();
        std::filesystem::create_directories(s.film.profile.cache_dir_path);
    }
    return s;
}

void BM_FilmRender_24MpRgbaFloat(benchmark::State& state) {
    const bool withProfile = state.range(0) != 0;
    const bool fused = state.range(1) != 0;
    processor::set_pointwise_runs(fused);
    const void* queue = bench::benchQueue();
    TextureDesc desc;
    desc.width = kWidth;
    desc.height = kHeight;
    std::vector<float> pixels(kWidth * kHeight * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<float>((i * 2654435761u) % 1000) / 1000.0f;
    auto source = TextureHolder::Make(queue, desc, pixels.data());
    auto destination = TextureHolder::Make(queue, desc);
    const State s = filmState(withProfile);
    auto* commandQueue = static_cast<cl_command_queue>(const_cast<void*>(queue));
    // The first render of the case: in the process's first case it includes making the program and
    // the kernels' machine code (a cold start when POCL_CACHE_DIR and TMPDIR are empty folders).
    const auto firstStart = std::chrono::steady_clock::now();
    {
        processor::Film warm(queue, s, source, destination, nullptr);
        if (withProfile && !warm.base()->film_profile()->has_profile())
            throw std::runtime_error("the built-in film profile did not load");
        warm.process(); // compiles the kernels' machine code and fills the profile cache
        clFinish(commandQueue);
    }
    const std::chrono::duration<double, std::milli> firstRender = std::chrono::steady_clock::now() - firstStart;
    const std::uint64_t loads = FilmProfileCache::instance().loads();
    const auto launchesBefore = Function::launch_count();
    const auto allocationsBefore = device_allocation_count();
    const double cpuBefore = bench::processCpuSeconds();
    double total_ms = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        processor::Film film(queue, s, source, destination, nullptr);
        film.process();
        clFinish(commandQueue);
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count() / 1000.0);
        total_ms += elapsed.count();
    }
    if (FilmProfileCache::instance().loads() != loads)
        state.SkipWithError("a render converted profile LUTs again");
    const auto launches = Function::launch_count() - launchesBefore;
    bench::setTimeCounters(state, total_ms, bench::kBytes24MpRgbaFloat);
    state.counters["first_render_ms"] = firstRender.count();
    state.counters["cpu_ms_per_render"] = bench::meanOverIterations(1000.0 * (bench::processCpuSeconds() - cpuBefore));
    state.counters["kernels_per_render"] = bench::meanOverIterations(static_cast<double>(launches));
    state.counters["allocations_per_render"] =
        bench::meanOverIterations(static_cast<double>(device_allocation_count() - allocationsBefore));
    const char* threads = std::getenv("POCL_MAX_PTHREAD_COUNT");
    state.SetLabel(std::string(withProfile ? "transforms + film profile + output blend" : "transforms + output blend") +
                   (fused ? ", fused" : ", per stage") + (fused && processor::colour_cubes() ? ", colour cubes" : "") + ", PoCL threads: " + (threads != nullptr ? threads : "all") +
                   ", CPUs: " + std::to_string(bench::copyThreads()));
    // Every kernel of the chain reads and writes the image once; the output blend also reads the
    // unprocessed image.
    const double imagePasses = static_cast<double>(launches) + 0.5 * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(imagePasses * static_cast<double>(bench::kBytes24MpRgbaFloat)));
}
BENCHMARK(BM_FilmRender_24MpRgbaFloat)
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({0, 0})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4.0);

// The fused pointwise run beside the same stages one by one, render by render in turns (so both
// meet the same load): a film render with the built-in film profile, each kernel waited for and
// timed. "run_*" are the kernels only the fused render launches (kernel_film_pointwise_run), and
// "stages_*" what the per-stage render's kernels took beyond the rest of the chain (the run's
// stages one by one), each also in memory passes over the image as the memory pass benchmarks
// report them; "fused_*" and "per_stage_*" are the whole renders' wall and processor milliseconds
// (every thread of the process). The reported time is the fused render's. The argument: 0 runs
// the stages themselves in the fused kernel, 1 reads the pure colour stages from their baked cube
// (the cube is baked before the timing). Run under taskset -c 0,1 for the two-core figure.
void BM_PointwiseRun_FusedBesidePerStage_24MpRgbaFloat(benchmark::State& state) {
    const bool cubes = state.range(0) != 0;
    processor::set_colour_cubes(cubes);
    const void* queue = bench::benchQueue();
    auto* commandQueue = static_cast<cl_command_queue>(const_cast<void*>(queue));
    const auto source = bench::picture24Mp();
    const auto destination = bench::blank24Mp();
    const State s = filmState(true);
    struct Path {
        bool fused;
        std::map<std::string, double> kernel_ms;
        double wall_ms = 0.0;
        double cpu_ms = 0.0;
    };
    Path paths[2] = {{true, {}, 0.0, 0.0}, {false, {}, 0.0, 0.0}};
    Path* timed = nullptr;
    Function::set_launch_observer([&timed](const std::string& name, double ms) {
        if (timed != nullptr) timed->kernel_ms[name] += ms;
    });
    auto render = [&](Path& path, bool timing) {
        processor::set_pointwise_runs(path.fused);
        timed = timing ? &path : nullptr;
        const double cpuBefore = bench::processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        processor::Film film(queue, s, source, destination, nullptr, true);
        film.process();
        clFinish(commandQueue);
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        timed = nullptr;
        if (timing) {
            path.wall_ms += elapsed.count();
            path.cpu_ms += 1000.0 * (bench::processCpuSeconds() - cpuBefore);
        }
        return elapsed.count();
    };
    render(paths[0], false); // machine code and the profile cache
    render(paths[1], false);
    for (auto _ : state) {
        state.SetIterationTime(render(paths[0], true) / 1000.0);
        render(paths[1], true);
    }
    Function::set_launch_observer({});
    processor::set_pointwise_runs(true);
    processor::set_colour_cubes(true);
    // The run: the kernels only the fused render launches. The stages: what the per-stage render's
    // kernels took beyond the kernels both renders launch (the rest of the chain is the same).
    double run_ms = 0.0, fused_kernels_ms = 0.0, per_stage_kernels_ms = 0.0;
    for (const auto& [name, ms] : paths[0].kernel_ms) {
        fused_kernels_ms += ms;
        if (!paths[1].kernel_ms.contains(name)) run_ms += ms;
    }
    for (const auto& entry : paths[1].kernel_ms) per_stage_kernels_ms += entry.second;
    bench::setTimeCounters(state, run_ms, bench::kBytes24MpRgbaFloat, "run_");
    bench::setTimeCounters(state, per_stage_kernels_ms - (fused_kernels_ms - run_ms), bench::kBytes24MpRgbaFloat,
                           "stages_");
    for (const Path& path : paths) {
        const std::string name = path.fused ? "fused_" : "per_stage_";
        state.counters[name + "ms"] = bench::meanOverIterations(path.wall_ms);
        state.counters[name + "cpu_ms"] = bench::meanOverIterations(path.cpu_ms);
    }
    const char* threads = std::getenv("POCL_MAX_PTHREAD_COUNT");
    state.SetLabel(std::string(cubes ? "colour cubes, " : "stages in the run, ") + "PoCL threads: " +
                   (threads != nullptr ? threads : "all") + ", CPUs: " + std::to_string(bench::copyThreads()));
}
BENCHMARK(BM_PointwiseRun_FusedBesidePerStage_24MpRgbaFloat)
    ->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4.0)->Repetitions(3);

constexpr std::uint64_t kPreviewWidth = 1920;
constexpr std::uint64_t kPreviewHeight = 1280;
constexpr std::size_t kPreviewBytes = std::size_t{kPreviewWidth} * kPreviewHeight * 4 * sizeof(float);

// range(0): 0 no cubes, 1 the kept cube, 2 a new cube every render.
void BM_FilmPreview_1920(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    processor::set_pointwise_runs(true);
    processor::set_colour_cubes(mode != 0);
    const void* queue = bench::benchQueue();
    TextureDesc desc;
    desc.width = kPreviewWidth;
    desc.height = kPreviewHeight;
    // Opaque, as decoded photographs are (the cube stands for opaque pixels).
    std::vector<float> pixels(kPreviewWidth * kPreviewHeight * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = i % 4 == 3 ? 1.0f : static_cast<float>((i * 2654435761u) % 1000) / 1000.0f;
    auto source = TextureHolder::Make(queue, desc, pixels.data());
    auto destination = TextureHolder::Make(queue, desc);
    State s = filmState(true);
    auto* commandQueue = static_cast<cl_command_queue>(const_cast<void*>(queue));
    {
        processor::Film warm(queue, s, source, destination, nullptr);
        if (!warm.base()->film_profile()->has_profile()) throw std::runtime_error("the built-in film profile did not load");
        warm.process(); // the kernels' machine code, the profile cache and the first cube
        clFinish(commandQueue);
    }
    const std::uint64_t bakesBefore = processor::colour_cube_bakes();
    const auto launchesBefore = Function::launch_count();
    const double cpuBefore = bench::processCpuSeconds();
    std::vector<double> times;
    double total_ms = 0.0, making_ms = 0.0;
    for (auto _ : state) {
        static int moves = 0; // a value no kept cube was baked for, across the benchmark's runs
        if (mode == 2) s.expand.blacks.value = 0.001f * static_cast<float>(++moves % 10000);
        const auto start = std::chrono::steady_clock::now();
        processor::Film film(queue, s, source, destination, nullptr);
        const std::chrono::duration<double, std::milli> made = std::chrono::steady_clock::now() - start;
        film.process();
        clFinish(commandQueue);
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count() / 1000.0);
        total_ms += elapsed.count();
        making_ms += made.count();
        times.push_back(elapsed.count());
    }
    processor::set_colour_cubes(true);
    std::sort(times.begin(), times.end());
    bench::setTimeCounters(state, total_ms, kPreviewBytes);
    state.counters["median_ms"] = times.empty() ? 0.0 : times[times.size() / 2];
    state.counters["cpu_ms_per_render"] = bench::meanOverIterations(1000.0 * (bench::processCpuSeconds() - cpuBefore));
    state.counters["film_making_ms"] = bench::meanOverIterations(making_ms);
    state.counters["kernels_per_render"] = bench::meanOverIterations(static_cast<double>(Function::launch_count() - launchesBefore));
    state.counters["bakes_per_render"] =
        bench::meanOverIterations(static_cast<double>(processor::colour_cube_bakes() - bakesBefore));
    const char* threads = std::getenv("POCL_MAX_PTHREAD_COUNT");
    const char* modes[] = {"no cubes", "kept cube", "cube baked per render"};
    state.SetLabel(std::string(modes[mode]) + ", cube side " + std::to_string(processor::colour_cube_size()) +
                   ", PoCL threads: " + (threads != nullptr ? threads : "all") +
                   ", CPUs: " + std::to_string(bench::copyThreads()));
}
BENCHMARK(BM_FilmPreview_1920)->Arg(1)->Arg(0)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_MemoryPass_1920Preview(benchmark::State& state) { bench::memoryPass(state, kPreviewBytes); }
BENCHMARK(BM_MemoryPass_1920Preview)->Unit(benchmark::kMillisecond);

void BM_ThreadedMemoryPass_1920Preview(benchmark::State& state) { bench::threadedMemoryPass(state, kPreviewBytes); }
BENCHMARK(BM_ThreadedMemoryPass_1920Preview)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemoryPass_24MpRgbaFloat(benchmark::State& state) {
    bench::memoryPass(state, bench::kBytes24MpRgbaFloat);
}
BENCHMARK(BM_MemoryPass_24MpRgbaFloat)->Unit(benchmark::kMillisecond);

void BM_ThreadedMemoryPass_24MpRgbaFloat(benchmark::State& state) {
    bench::threadedMemoryPass(state, bench::kBytes24MpRgbaFloat);
}
BENCHMARK(BM_ThreadedMemoryPass_24MpRgbaFloat)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
