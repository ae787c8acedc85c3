// Making the embedded program ready on the default device, from empty caches and from warm ones.
// The process points POCL_CACHE_DIR and the binary cache at empty folders of its own before the
// OpenCL platform starts, and every cold iteration builds a text no cache has seen (the embedded
// program with a comment naming the iteration), so each is a first start on a fresh machine.
// "Ready" is the program built and every one of its kernels created; PoCL compiles a kernel's
// machine code at its first launch, measured apart (one kernel, cold and warm).
// Run under taskset -c 0,1 for the two-core figure.
#include "gpu/DeviceCache.h"
#include "gpu/ProgramSource.h"
#include "gpu/TextureHolder.h"
#include "gpu/opencl/CommandEncoder.h"
#include "gpu/opencl/Context.h"
#include "gpu/opencl/Program.h"
#include "support/MemoryPass.h"

#include <CL/cl.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace lumivant;
namespace fs = std::filesystem;

struct Setup {
    const void* queue = nullptr;
    std::string text;
};

const Setup& setup() {
    static const Setup made = [] {
        const fs::path root = fs::temp_directory_path() / ("lumivant-bench-program-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "pocl");
        fs::create_directories(root / "gpu_cache");
        ::setenv("POCL_CACHE_DIR", (root / "pocl").c_str(), 1); // read when the platform starts
        opencl::set_program_cache_dir((root / "gpu_cache").string());
        Setup s;
        auto* pool = new gpu_device_cache(); // lives until exit
        s.queue = pool->get_default_command_queue();
        if (s.queue == nullptr) throw std::runtime_error("no OpenCL device");
        embeddedKernelSource(s.text, texture_storage(s.queue)); // the text the device builds
        return s;
    }();
    // The empty folders are the process's own: gone when it ends.
    static const struct RemoveAtExit {
        ~RemoveAtExit() {
            std::error_code ignored;
            fs::remove_all(fs::temp_directory_path() / ("lumivant-bench-program-" + std::to_string(::getpid())), ignored);
        }
    } remove_at_exit;
    return made;
}

std::string unseenText() {
    static int count = 0;
    return setup().text + "\n// cold build " + std::to_string(::getpid()) + "." + std::to_string(++count) + "\n";
}

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Creates every kernel of the program and releases them; returns how many there are.
cl_uint createEveryKernel(cl_program program) {
    cl_uint count = 0;
    clCreateKernelsInProgram(program, 0, nullptr, &count);
    std::vector<cl_kernel> kernels(count);
    if (clCreateKernelsInProgram(program, count, kernels.data(), nullptr) != CL_SUCCESS)
        throw std::runtime_error("kernels could not be created");
    for (cl_kernel kernel : kernels)
        clReleaseKernel(kernel);
    return count;
}

// The program made as kernel creation makes it (from the binary cache where the device uses it,
// otherwise from source), with every kernel created.
double programReadyMs(const std::string& text, cl_uint& kernels) {
    const opencl::Function builder{opencl::Context(setup().queue)};
    const auto start = std::chrono::steady_clock::now();
    cl_program program = builder.make_program(text, "", "bench");
    kernels = createEveryKernel(program);
    const double ms = msSince(start);
    clReleaseProgram(program);
    return ms;
}

void report(benchmark::State& state, double total_ms, cl_uint kernels, const char* how) {
    state.counters["ms"] = bench::meanOverIterations(total_ms);
    if (kernels > 0) state.counters["kernels"] = kernels;
    const opencl::Context context(setup().queue);
    state.SetLabel(std::string(how) + ", binary cache " +
                   (opencl::uses_binary_cache(context.device()) ? "used" : "not used") +
                   ", CPUs: " + std::to_string(bench::copyThreads()));
}

template <typename Iteration> void run(benchmark::State& state, const char* how, Iteration iteration) {
    setup();
    double total_ms = 0.0;
    cl_uint kernels = 0;
    for (auto _ : state) {
        const double ms = iteration(kernels);
        state.SetIterationTime(ms / 1000.0);
        total_ms += ms;
    }
    report(state, total_ms, kernels, how);
}

// Today's path: built from source once; PoCL keeps the compiled kernels itself.
void BM_ColdProgramReady(benchmark::State& state) {
    opencl::set_binary_cache(opencl::BinaryCache::automatic);
    run(state, "as kernel creation builds", [](cl_uint& kernels) { return programReadyMs(unseenText(), kernels); });
}
BENCHMARK(BM_ColdProgramReady)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The former path: built from source, CL_PROGRAM_BINARIES read back and stored (PoCL compiles
// every kernel of the program for it, on one thread), then the program made from the stored binary.
void BM_ColdProgramReady_BinaryReadBack(benchmark::State& state) {
    opencl::set_binary_cache(opencl::BinaryCache::on);
    run(state, "built, read back, loaded", [](cl_uint& kernels) {
        const std::string text = unseenText();
        const opencl::Function builder{opencl::Context(setup().queue)};
        const auto start = std::chrono::steady_clock::now();
        builder.build_and_store_binary(text);
        const double stored = msSince(start);
        return stored + programReadyMs(text, kernels);
    });
    opencl::set_binary_cache(opencl::BinaryCache::automatic);
}
BENCHMARK(BM_ColdProgramReady_BinaryReadBack)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// A later start: the same text again, as kernel creation makes it.
void BM_WarmProgramReady(benchmark::State& state) {
    opencl::set_binary_cache(opencl::BinaryCache::automatic);
    cl_uint kernels = 0;
    programReadyMs(setup().text, kernels); // the first start, outside the timing
    run(state, "as kernel creation builds", [](cl_uint& n) { return programReadyMs(setup().text, n); });
}
BENCHMARK(BM_WarmProgramReady)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A later start from the stored binary (what drivers that use the binary cache do).
void BM_WarmProgramReady_FromBinary(benchmark::State& state) {
    opencl::set_binary_cache(opencl::BinaryCache::on);
    const opencl::Function builder{opencl::Context(setup().queue)};
    if (!builder.has_cached_binary(setup().text)) builder.build_and_store_binary(setup().text);
    run(state, "loaded from the stored binary", [](cl_uint& n) { return programReadyMs(setup().text, n); });
    opencl::set_binary_cache(opencl::BinaryCache::automatic);
}
BENCHMARK(BM_WarmProgramReady_FromBinary)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The first launch of the pass kernel of a freshly built program: its machine code is compiled
// (cold: a text no cache has seen) or taken from PoCL's cache (warm: the embedded text again).
double firstLaunchMs(const std::string& text) {
    const Setup& s = setup();
    const opencl::Function builder{opencl::Context(s.queue)};
    cl_program program = builder.make_program(text, "", "kernel_lumivant_pass");
    cl_int status = CL_SUCCESS;
    cl_kernel kernel = clCreateKernel(program, "kernel_lumivant_pass", &status);
    TextureDesc desc;
    desc.width = 64;
    desc.height = 64;
    auto source = TextureHolder::Make(s.queue, desc);
    auto destination = TextureHolder::Make(s.queue, desc);
    // Bound as the program binds textures: a texture in buffer storage takes two arguments.
    opencl::CommandEncoder encoder(kernel, "kernel_lumivant_pass", opencl::Context(s.queue).device());
    encoder.bind(source, destination);
    encoder.check_all_bound();
    const std::size_t global[2] = {64, 64};
    const std::size_t local[2] = {16, 16};
    auto* queue = static_cast<cl_command_queue>(const_cast<void*>(s.queue));
    const auto start = std::chrono::steady_clock::now();
    status = clEnqueueNDRangeKernel(queue, kernel, 2, nullptr, global, local, 0, nullptr, nullptr);
    clFinish(queue);
    const double ms = msSince(start);
    clReleaseKernel(kernel);
    clReleaseProgram(program);
    if (status != CL_SUCCESS) throw std::runtime_error("the pass kernel did not launch: " + std::to_string(status));
    return ms;
}

void BM_KernelFirstLaunch_Cold(benchmark::State& state) {
    opencl::set_binary_cache(opencl::BinaryCache::automatic);
    run(state, "kernel_lumivant_pass", [](cl_uint&) { return firstLaunchMs(unseenText()); });
}
BENCHMARK(BM_KernelFirstLaunch_Cold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_KernelFirstLaunch_Warm(benchmark::State& state) {
    opencl::set_binary_cache(opencl::BinaryCache::automatic);
    firstLaunchMs(setup().text);
    run(state, "kernel_lumivant_pass", [](cl_uint&) { return firstLaunchMs(setup().text); });
}
// A few iterations: each builds the program again (about a tenth of a second) for a launch of
// about a millisecond, so a minimum time would take minutes.
BENCHMARK(BM_KernelFirstLaunch_Warm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
