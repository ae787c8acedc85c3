// The embedded program: its text, the named sources, the build and the binary cache.
#include "gpu/DeviceCache.h"
#include "gpu/GPULibraryCache.h"
#include "gpu/Hash.h"
#include "gpu/PassKernel.h"
#include "gpu/ProgramSource.h"
#include "gpu/impl/Command.h"
#include "app/CacheFolder.h"
#include "gpu/opencl/DriverKernelCache.h"
#include "gpu/opencl/Program.h"
#include "support/FreshProcess.h"
#include "support/GpuTestEnvironment.h"
#include "support/TestEnvironment.h"
#include "support/ThrownMessage.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>
#include <regex>
#include <set>

// A named source of this executable, as a module would export one.
extern "C" {
__attribute__((visibility("default"))) extern const char my_lib_a[] = "__kernel void k() {}";
__attribute__((visibility("default"))) extern const std::uint32_t my_lib_a_len = 20;
__attribute__((visibility("default"))) extern const char only_text[] = "x";
}

namespace lumivant {
namespace {

namespace fs = std::filesystem;

using test::messageOf;

// One test of this program in a process of its own, started with the environment's assignments
// ("NAME=value ..."): whether it ran and passed, and its output.
struct OwnRun {
    bool passed = false;
    std::string output;
};
OwnRun runInOwnProcess(const std::string& assignments, const std::string& test) {
    const std::string command = fmt::format("{} '{}' --gtest_filter={} 2>&1", assignments,
                                            fs::read_symlink("/proc/self/exe").string(), test);
    OwnRun result;
    FILE* run = ::popen(command.c_str(), "r");
    if (run == nullptr) return result;
    char buffer[4096];
    for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, run)) > 0;) result.output.append(buffer, count);
    result.passed = ::pclose(run) == 0 && result.output.find("[  PASSED  ] 1 test.") != std::string::npos;
    return result;
}

std::vector<fs::path> filesIn(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        files.push_back(entry.path());
    }
    return files;
}

std::size_t binarySize(cl_program program) {
    std::size_t size = 0;
    clGetProgramInfo(program, CL_PROGRAM_BINARY_SIZES, sizeof(size), &size, nullptr);
    return size;
}

// A program text of this process alone: PoCL bundles into a program binary whatever kernel
// machine code its shared cache holds for the same text, which other test processes fill
// meanwhile; a text of its own keeps the binary's size stable.
std::string uniqueProgram() {
    return embedded_kernel_source("tests/gpu/kernels/test_kernels.cl") + "\n// test process " +
           std::to_string(::getpid()) + " " +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "\n";
}

// Points the binary cache at a fresh folder for one test and back afterwards, with the cache in
// use whatever the driver (the test's mode unless it chooses another).
class ProgramCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::gpuPool();
        dir_ = test::makeTempDir("lumivant-gpu-cache");
        opencl::set_program_cache_dir(dir_.string());
        opencl::set_binary_cache(opencl::BinaryCache::on);
    }
    void TearDown() override {
        // The programs a test built and left to store are stored into its own folder, not counted
        // by the next test of the process when that one stores its own.
        opencl::store_program_binaries();
        opencl::wait_for_program_binaries();
        opencl::set_binary_cache(opencl::BinaryCache::automatic);
        opencl::set_program_cache_dir(test::gpuProgramCacheDir());
    }
    fs::path dir_;
};

TEST(EmbeddedProgram, TextKeepsLineMarkersAndNeedsNoFiles) {
    std::string text;
    const std::uint64_t hash = embeddedKernelSource(text);
    EXPECT_EQ(hash, fnv1a_hash(text));
    EXPECT_EQ(hash, embeddedKernelSourceHash());
    EXPECT_NE(text.find("# 1 \"gpu/kernels/lib.h\" 1"), std::string::npos);
    EXPECT_NE(text.find("\"framework/shaders/opencl/LumivantKernel.cl\" 2"), std::string::npos);
    EXPECT_EQ(text.find("#include"), std::string::npos);
    EXPECT_NE(text.find("kernel_lumivant_pass"), std::string::npos);
    // The executable itself carries the text (what `strings` shows).
    std::ifstream self("/proc/self/exe", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(self)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find("# 1 \"gpu/kernels/texture.h\" 1"), std::string::npos);
}

// The application executable carries the program too, whether or not it has launched a kernel yet.
TEST(EmbeddedProgram, ApplicationExecutableCarriesTheProgram) {
    const char* build = std::getenv("LUMIVANT_BUILD_DIR");
    ASSERT_NE(build, nullptr) << "run through ctest";
    std::ifstream executable(fs::path(build) / "lumivant", std::ios::binary);
    ASSERT_TRUE(executable.is_open());
    std::string bytes((std::istreambuf_iterator<char>(executable)), std::istreambuf_iterator<char>());
    std::string text;
    embeddedKernelSource(text);
    EXPECT_NE(bytes.find(text), std::string::npos);
}

TEST(EmbeddedProgram, NamedSourcesAreFoundBySymbol) {
    EXPECT_EQ(embedded_kernel_source("my.lib/a"), "__kernel void k() {}");
    EXPECT_EQ(messageOf([] { embedded_kernel_source("no/such.source"); }),
              "could not find embedded opencl code for 'no/such.source' error: kernel source is not found");
    EXPECT_EQ(messageOf([] { embedded_kernel_source("only.text"); }),
              "could not find embedded opencl code for 'only.text' error: kernel source size is wrong");
}

TEST_F(ProgramCacheTest, FirstBuildStoresBinaryThenLoadsIt) {
    opencl::Context context(test::gpuQueue());
    opencl::Function builder(context);
    const std::string source = uniqueProgram();

    const std::string key = builder.cache_key(source);
    EXPECT_TRUE(std::regex_match(key, std::regex("[0-9a-f]{16}_[0-9a-f]{1,16}"))) << key;
    EXPECT_EQ(key.substr(0, 16), fmt::format("{:016x}", fnv1a_hash(source)));

    EXPECT_FALSE(builder.has_cached_binary(source));
    EXPECT_TRUE(builder.build_and_store_binary(source));
    EXPECT_TRUE(builder.has_cached_binary(source));
    // The binary and its check file, no temporary file left behind.
    auto files = filesIn(dir_);
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].filename().string(), key);
    EXPECT_EQ(files[1].filename().string(), key + ".check");

    const auto before = opencl::program_stats();
    cl_program program = builder.make_program(source, "", "kernel_test_fill");
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(opencl::program_stats().binary_loads, before.binary_loads + 1);
    EXPECT_EQ(opencl::program_stats().source_builds, before.source_builds);
    EXPECT_EQ(fs::file_size(files.front()), binarySize(program));
    clReleaseProgram(program);
}

// A pool with a context of its own, in which no program is made yet. Kept for the process, as the
// application's is.
gpu_device_cache& poolOfItsOwn() { return *new gpu_device_cache(); }

// From a folder without any kernel source the embedded program is built (or loaded) and runs.
TEST_F(ProgramCacheTest, EmbeddedProgramRunsWithoutKernelFiles) {
    // A context of its own: programs are kept per context, so this one has none yet.
    gpu_device_cache& pool = poolOfItsOwn();
    const void* queue = pool.get_default_command_queue();
    auto empty = test::makeTempDir("lumivant-no-sources");
    const auto previous = fs::current_path();
    fs::current_path(empty);
    std::vector<float> pixels(8 * 4 * 4, 0.75f);
    auto source = TextureHolder::Make(queue, test::textureDesc(8, 4), pixels.data());
    auto destination = TextureHolder::Make(queue, test::textureDesc(8, 4));
    const std::string error = messageOf([&] { PassKernel(queue, source, destination, true).process(); });
    fs::current_path(previous);
    EXPECT_EQ(error, "(no exception)");
    std::vector<float> copied;
    ASSERT_TRUE(destination->get_contents(copied).ok());
    EXPECT_EQ(copied, pixels);
    // The binary is stored for the next start once the first render is done.
    opencl::store_program_binaries();
    opencl::wait_for_program_binaries();
    EXPECT_FALSE(filesIn(dir_).empty());
    EXPECT_TRUE(pool.return_command_queue(queue));
}

// The program made for one queue serves every queue of its context: a queue's first kernel makes
// no program again (on a loaded machine a build takes seconds under the launch lock, and the
// queues of the thumbnails, the histogram and the canvas each building it kept a look's picture
// waiting for them).
TEST_F(ProgramCacheTest, EveryQueueOfAContextRunsTheProgramMadeOnce) {
    gpu_device_cache& pool = poolOfItsOwn();
    std::vector<const void*> queues;
    for (int i = 0; i < 3; ++i) queues.push_back(pool.get_default_command_queue());
    ASSERT_EQ(std::set<const void*>(queues.begin(), queues.end()).size(), queues.size());
    const auto made = [] { return opencl::program_stats().source_builds + opencl::program_stats().binary_loads; };
    const auto before = made();
    std::vector<float> pixels(8 * 4 * 4, 0.25f);
    for (std::size_t i = 0; i < queues.size(); ++i) {
        const void* queue = queues[i];
        auto source = TextureHolder::Make(queue, test::textureDesc(8, 4), pixels.data());
        auto destination = TextureHolder::Make(queue, test::textureDesc(8, 4));
        PassKernel(queue, source, destination, true).process();
        std::vector<float> copied;
        ASSERT_TRUE(destination->get_contents(copied).ok());
        EXPECT_EQ(copied, pixels);
        EXPECT_EQ(made(), before + 1) << "after queue " << i + 1 << " of " << queues.size();
    }
    for (const void* queue : queues) EXPECT_TRUE(pool.return_command_queue(queue));
}

// A program is built from source once; its binary is stored afterwards on another thread, and the
// next creation loads it.
TEST_F(ProgramCacheTest, SourceIsBuiltOnceAndTheBinaryStoredAfterwards) {
    opencl::Context context(test::gpuQueue());
    opencl::Function builder(context);
    const std::string source = uniqueProgram();
    auto before = opencl::program_stats();
    cl_program built = builder.make_program(source, "", "kernel_test_fill");
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(opencl::program_stats().source_builds, before.source_builds + 1);
    EXPECT_EQ(opencl::program_stats().binary_loads, before.binary_loads);
    EXPECT_TRUE(filesIn(dir_).empty()); // nothing read back while the program is being made
    clReleaseProgram(built);            // the store keeps its own reference

    opencl::store_program_binaries();
    opencl::wait_for_program_binaries();
    EXPECT_EQ(opencl::program_stats().stored_binaries, before.stored_binaries + 1);
    EXPECT_TRUE(builder.has_cached_binary(source));
    opencl::store_program_binaries(); // nothing left to store
    opencl::wait_for_program_binaries();
    EXPECT_EQ(opencl::program_stats().stored_binaries, before.stored_binaries + 1);

    before = opencl::program_stats();
    cl_program loaded = builder.make_program(source, "", "kernel_test_fill");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(opencl::program_stats().binary_loads, before.binary_loads + 1);
    EXPECT_EQ(opencl::program_stats().source_builds, before.source_builds);
    clReleaseProgram(loaded);
}

// Without the binary cache (a driver that keeps compiled kernels itself) programs are built from
// source, nothing is read back or stored, and nothing needs building ahead.
TEST_F(ProgramCacheTest, WithoutTheBinaryCacheNothingIsStoredOrLoaded) {
    opencl::set_binary_cache(opencl::BinaryCache::off);
    opencl::Context context(test::gpuQueue());
    opencl::Function builder(context);
    const std::string source = uniqueProgram();
    // A binary of this text from an earlier run is not used either.
    opencl::set_binary_cache(opencl::BinaryCache::on);
    ASSERT_TRUE(builder.build_and_store_binary(source));
    opencl::set_binary_cache(opencl::BinaryCache::off);
    const auto stored = filesIn(dir_).size();

    const auto before = opencl::program_stats();
    for (int run = 0; run < 2; ++run) {
        cl_program program = builder.make_program(source, "", "kernel_test_fill");
        ASSERT_NE(program, nullptr);
        clReleaseProgram(program);
    }
    EXPECT_TRUE(builder.build_and_store_binary(source + "\n"));
    opencl::store_program_binaries();
    opencl::wait_for_program_binaries();
    const auto after = opencl::program_stats();
    EXPECT_EQ(after.source_builds, before.source_builds + 3);
    EXPECT_EQ(after.binary_loads, before.binary_loads);
    EXPECT_EQ(after.stored_binaries, before.stored_binaries);
    EXPECT_EQ(filesIn(dir_).size(), stored);
    EXPECT_TRUE(GPULibraryCache(test::gpuQueue()).has_cache(uniqueProgram()));
}

// One kernel the driver compiled, laid out in `folder` as the driver's cache keeps it, with the
// file the driver touches when it uses it; its path within the folder.
std::string layCompiledKernel(const fs::path& folder) {
    const std::string kernel = "AB/CDEFGHIJ/kernel_pass/128-1-1/kernel_pass.so";
    fs::create_directories((folder / kernel).parent_path());
    std::ofstream(folder / kernel) << "x";
    std::ofstream(folder / "AB/CDEFGHIJ/last_accessed") << "x";
    return kernel;
}

// PoCL keeps compiled kernels in its own cache unless that is switched off; other drivers do not
// count as keeping them.
TEST(ProgramBuild, DriverKernelCacheIsRecognised) {
    opencl::Context context(test::gpuQueue());
    cl_platform_id platform = nullptr;
    ASSERT_EQ(clGetDeviceInfo(context.device(), CL_DEVICE_PLATFORM, sizeof(platform), &platform, nullptr), CL_SUCCESS);
    char name[256] = {};
    clGetPlatformInfo(platform, CL_PLATFORM_NAME, sizeof(name) - 1, name, nullptr);
    const bool pocl = std::string(name).find("Portable Computing Language") != std::string::npos;
    const char* previous = std::getenv("POCL_KERNEL_CACHE");
    const std::string kept = previous != nullptr ? previous : "";
    ::unsetenv("POCL_KERNEL_CACHE");
    EXPECT_EQ(opencl::driver_caches_kernels(context.device()), pocl) << name;
    EXPECT_EQ(opencl::uses_binary_cache(context.device()), !pocl);
    ::setenv("POCL_KERNEL_CACHE", "0", 1);
    EXPECT_FALSE(opencl::driver_caches_kernels(context.device()));
    EXPECT_TRUE(opencl::uses_binary_cache(context.device()));
    if (previous != nullptr)
        ::setenv("POCL_KERNEL_CACHE", kept.c_str(), 1);
    else
        ::unsetenv("POCL_KERNEL_CACHE");
}

// LUMIVANT_PROGRAM_BINARY_CACHE=on|off forces the choice, read once at the process's first program;
// set_binary_cache wins over it. Checked in runs of this test program started with the variable.
TEST(ProgramBuild, BinaryCacheForcedFromTheEnvironmentOnce) {
    const opencl::Context context(test::gpuQueue());
    if (const char* forced = std::getenv("LUMIVANT_PROGRAM_BINARY_CACHE"); forced != nullptr) {
        const bool on = std::string(forced) == "on";
        EXPECT_EQ(opencl::uses_binary_cache(context.device()), on);
        ::setenv("LUMIVANT_PROGRAM_BINARY_CACHE", on ? "off" : "on", 1);
        EXPECT_EQ(opencl::uses_binary_cache(context.device()), on) << "read once";
        opencl::set_binary_cache(on ? opencl::BinaryCache::off : opencl::BinaryCache::on);
        EXPECT_EQ(opencl::uses_binary_cache(context.device()), !on);
        opencl::set_binary_cache(opencl::BinaryCache::automatic);
        return;
    }
    for (const char* value : {"on", "off"}) {
        SCOPED_TRACE(value);
        const OwnRun run = runInOwnProcess(std::string("LUMIVANT_PROGRAM_BINARY_CACHE=") + value,
                                           "ProgramBuild.BinaryCacheForcedFromTheEnvironmentOnce");
        EXPECT_TRUE(run.passed) << run.output;
    }
}

// The driver links each kernel into a temporary "tempfile_*.so" and renames it; another process's
// temporary taken for a compiled kernel made the record name a file that was gone a moment later,
// so every later start compiled again.
TEST(ProgramBuild, OnlyTheDriversKernelFilesCountAsCompiledKernels) {
    const fs::path folder = test::makeTempDir("lumivant-driver-kernels");
    const auto touch = [&](const std::string& relative) {
        fs::create_directories((folder / relative).parent_path());
        std::ofstream(folder / relative) << "x";
    };
    const std::string kernel = "AB/CDEFGHIJ/kernel_pass/128-1-1-goffs0-smallgrid/kernel_pass.so";
    touch(kernel);
    touch("tempfile_Q9KluR.so");
    touch("AB/CDEFGHIJ/tempfile_x1y2z3.so");
    touch("AB/CDEFGHIJ/kernel_pass/128-1-1-goffs0-smallgrid/tempfile_a1b2c3.so");
    touch("AB/CDEFGHIJ/kernel_pass/0-0-0/parallel.bc");
    EXPECT_EQ(opencl::compiled_kernel_files(folder), std::set<std::string>{kernel});
    fs::remove_all(folder);
}

// POCL_CACHE_DIR pointed at a test's folder while the object lives, then set back as it was.
class DriverCacheVariable {
public:
    DriverCacheVariable() {
        if (const char* value = std::getenv("POCL_CACHE_DIR")) kept_ = value;
    }
    ~DriverCacheVariable() {
        if (kept_)
            ::setenv("POCL_CACHE_DIR", kept_->c_str(), 1);
        else
            ::unsetenv("POCL_CACHE_DIR");
    }
    DriverCacheVariable(const DriverCacheVariable&) = delete;
    DriverCacheVariable& operator=(const DriverCacheVariable&) = delete;
    void set(const char* folder) const { ::setenv("POCL_CACHE_DIR", folder, 1); }

private:
    std::optional<std::string> kept_;
};

// Marks the program of layCompiledKernel as built now, as the driver's build of it does.
void touchProgramStamp(const fs::path& folder) {
    fs::last_write_time(folder / "AB/CDEFGHIJ/last_accessed", fs::file_time_type::clock::now());
}

// The whole of a record: the kernels the launches of that name compiled, every one still in the
// driver's folder. A record of another layout or other launches (one written before records named
// their launches too), one cut short (a crash or a full disk under its write), one naming no kernel
// or a kernel removed since is cold: the preparation runs and writes the record anew, warm for
// these launches only. Other launches (an export's look) keep a record of their own beside it.
TEST(ProgramBuild, AKernelRecordIsWarmOnlyWholeForItsLaunchesWithItsKernelsInPlace) {
    const opencl::Context context(test::gpuQueue());
    const fs::path folder = test::makeTempDir("lumivant-kernel-records");
    const std::string kernel = layCompiledKernel(folder);
    const DriverCacheVariable driverCache; // restored however the test ends
    driverCache.set(folder.c_str());
    const opencl::DriverKernelCache cache(context, "kernel void k() {}", "first renders 2");
    ASSERT_TRUE(cache.applies()) << "the test device keeps compiled kernels";
    const std::string header = "lumivant compiled kernels 2\n";
    const std::string launches = "launches: first renders 2\n";
    const std::string whole = header + launches + kernel + "\nend\n";
    const struct {
        const char* what;
        std::string record;
        bool warm;
    } cases[] = {
        {"whole", whole, true},
        {"whole but its last line break", header + launches + kernel + "\nend", true},
        {"cut before its end line", header + launches + kernel + "\n", false},
        {"cut inside its end line", header + launches + kernel + "\nen", false},
        {"cut inside a kernel's line", header + launches + kernel.substr(0, 20), false},
        {"cut after its header", header, false},
        {"empty", "", false},
        {"naming no kernel", header + launches + "end\n", false},
        {"naming a kernel removed since",
         header + launches + kernel + "\nAB/CDEFGHIJ/kernel_gone/128-1-1/kernel_gone.so\nend\n", false},
        {"of another layout", "lumivant compiled kernels 1\n" + launches + kernel + "\nend\n", false},
        {"written before records named launches", header + kernel + "\nend\n", false},
        {"of other launches", header + "launches: first renders 1\n" + kernel + "\nend\n", false},
        {"of launches named in part", header + "launches: first renders\n" + kernel + "\nend\n", false},
        {"naming no launches", header + "launches: \n" + kernel + "\nend\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(cache.record_path()) << c.record;
        EXPECT_EQ(cache.warm(), c.warm);
    }
    cache.compile([&] { touchProgramStamp(folder); });
    std::ifstream in(cache.record_path());
    const std::string rewritten((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rewritten, whole);
    EXPECT_TRUE(cache.warm());
    EXPECT_FALSE(opencl::DriverKernelCache(context, "kernel void k() {}", "first renders 3").warm())
        << "a record is warm for its own launches only";
    const opencl::DriverKernelCache other(context, "kernel void k() {}", "look renders 1 0123abcd");
    EXPECT_NE(other.record_path(), cache.record_path());
    other.compile([&] { touchProgramStamp(folder); });
    EXPECT_TRUE(other.warm());
    EXPECT_TRUE(cache.warm()) << "the first record stays";
    fs::remove(other.record_path());
    fs::remove(cache.record_path());
    fs::remove_all(folder);
}

// A new version of the driver (or of the compiler it links) compiles into other files of the same
// folder and keeps the former ones: a record of the former driver's kernels, all still in place,
// is cold for it, and its own record stands beside the former one. Each part of what decides the
// files the driver compiles into names a record of its own; the device's record is named for its
// platform's version (for PoCL its own and its LLVM's) and its driver version.
TEST(ProgramBuild, AKernelRecordIsWarmOnlyForTheDriverThatWroteIt) {
    const opencl::Context context(test::gpuQueue());
    const fs::path folder = test::makeTempDir("lumivant-driver-versions");
    layCompiledKernel(folder);
    const opencl::KernelRecordKey former{.program = "00ff00ff00ff00ff_1234",
                                        .fromBinary = false,
                                        .driver = "OpenCL 3.0 PoCL 3.1+debian  Linux, LLVM 15.0.6\n3.1+debian",
                                        .folder = folder,
                                        .launches = "first renders 2"};
    opencl::KernelRecordKey next = former;
    next.driver = "OpenCL 3.0 PoCL 5.0+debian  Linux, LLVM 16.0.6\n5.0+debian";
    const opencl::DriverKernelCache formerCache(former);
    formerCache.compile([&] { touchProgramStamp(folder); });
    ASSERT_TRUE(formerCache.warm());
    const opencl::DriverKernelCache nextCache(next);
    EXPECT_FALSE(nextCache.warm()) << "a record of the former driver's kernels counts for the next one";
    nextCache.compile([&] { touchProgramStamp(folder); });
    EXPECT_TRUE(nextCache.warm());
    EXPECT_TRUE(formerCache.warm()) << "the former driver's record stays";
    fs::remove(formerCache.record_path());
    fs::remove(nextCache.record_path());

    const struct {
        const char* what;
        std::function<void(opencl::KernelRecordKey&)> change;
        bool sameRecord;
    } parts[] = {
        {"another program", [](opencl::KernelRecordKey& key) { key.program = "00ff00ff00ff00fe_1234"; }, false},
        {"the program made from a binary", [](opencl::KernelRecordKey& key) { key.fromBinary = true; }, false},
        {"another driver", [&](opencl::KernelRecordKey& key) { key.driver = next.driver; }, false},
        {"the same driver on another LLVM",
         [](opencl::KernelRecordKey& key) { key.driver = "OpenCL 3.0 PoCL 3.1+debian  Linux, LLVM 15.0.7\n3.1+debian"; },
         false},
        {"another folder", [&](opencl::KernelRecordKey& key) { key.folder = folder / "other"; }, false},
        {"the same folder written otherwise",
         [&](opencl::KernelRecordKey& key) { key.folder = folder.parent_path() / "x" / ".." / folder.filename(); },
         true},
        {"other launches", [](opencl::KernelRecordKey& key) { key.launches = "first renders 3"; }, false},
    };
    const std::string name = opencl::kernel_record_name(former);
    for (const auto& part : parts) {
        SCOPED_TRACE(part.what);
        opencl::KernelRecordKey key = former;
        part.change(key);
        EXPECT_EQ(opencl::kernel_record_name(key) == name, part.sameRecord) << opencl::kernel_record_name(key);
    }

    cl_platform_id platform = nullptr;
    ASSERT_EQ(clGetDeviceInfo(context.device(), CL_DEVICE_PLATFORM, sizeof(platform), &platform, nullptr), CL_SUCCESS);
    char platformVersion[1024] = {};
    char driverVersion[256] = {};
    ASSERT_EQ(clGetPlatformInfo(platform, CL_PLATFORM_VERSION, sizeof(platformVersion) - 1, platformVersion, nullptr),
              CL_SUCCESS);
    ASSERT_EQ(clGetDeviceInfo(context.device(), CL_DRIVER_VERSION, sizeof(driverVersion) - 1, driverVersion, nullptr),
              CL_SUCCESS);
    EXPECT_EQ(opencl::driver_version(context.device()), std::string(platformVersion) + "\n" + driverVersion);
    const DriverCacheVariable driverCache; // restored however the test ends
    driverCache.set(folder.c_str());
    const std::string source = "kernel void k() {}";
    EXPECT_EQ(opencl::DriverKernelCache(context, source, "first renders 2").record_path().filename(),
              opencl::kernel_record_name({.program = opencl::Function(context).cache_key(source),
                                          .fromBinary = opencl::uses_binary_cache(context.device()),
                                          .driver = opencl::driver_version(context.device()),
                                          .folder = folder,
                                          .launches = "first renders 2"}));
    fs::remove_all(folder);
}

// The record is the program's own: it lies in the program's cache folder, one for each folder of
// the driver's, and a preparation writes nothing into the driver's folder and removes nothing of it
// (its empty "tempfile_*" files included).
TEST(ProgramBuild, TheRecordLiesInTheProgramsCacheAndTheDriversFilesAreLeftAlone) {
    const opencl::Context context(test::gpuQueue());
    const fs::path base = test::makeTempDir("lumivant-driver-own");
    const DriverCacheVariable driverCache; // restored however the test ends
    std::vector<fs::path> records;
    for (const char* name : {"kcache-a", "kcache-b"}) {
        const fs::path folder = base / name;
        const std::string kernel = layCompiledKernel(folder);
        std::ofstream(folder / "tempfile_Q9KluR").flush();
        fs::last_write_time(folder / "tempfile_Q9KluR", fs::file_time_type::clock::now() - std::chrono::hours(1));
        std::set<fs::path> driversFiles;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) driversFiles.insert(entry.path());

        driverCache.set(folder.c_str());
        const opencl::DriverKernelCache cache(context, "kernel void k() {}", "first renders");
        ASSERT_TRUE(cache.applies()) << "the test device keeps compiled kernels";
        EXPECT_EQ(cache.record_path().parent_path(), fs::path(paths::cacheDir()) / "driver-kernels");
        cache.compile([&] { touchProgramStamp(folder); });
        EXPECT_TRUE(cache.warm());
        std::set<fs::path> after;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) after.insert(entry.path());
        EXPECT_EQ(after, driversFiles) << "the driver's folder is as the driver left it";
        records.push_back(cache.record_path());
    }
    EXPECT_NE(records[0], records[1]) << "a record for each folder of the driver's";
    driverCache.set((base / "kcache-a").c_str());
    EXPECT_TRUE(opencl::DriverKernelCache(context, "kernel void k() {}", "first renders").warm());
    fs::remove_all(base / "kcache-b");
    driverCache.set((base / "kcache-b").c_str());
    EXPECT_FALSE(opencl::DriverKernelCache(context, "kernel void k() {}", "first renders").warm());
    for (const fs::path& record : records) fs::remove(record);
    fs::remove_all(base);
}

// Processes that share a driver folder but not a cache folder (the tests) keep their records in a
// folder set for them: a record written there is warm for the next process that sets the same
// folder, and the default folder is back once the setting is cleared.
TEST(ProgramBuild, TheRecordsFolderCanBeSetAndCleared) {
    const opencl::Context context(test::gpuQueue());
    const fs::path base = test::makeTempDir("lumivant-driver-records");
    const DriverCacheVariable driverCache;
    layCompiledKernel(base / "kcache");
    driverCache.set((base / "kcache").c_str());
    struct RecordsFolder {
        explicit RecordsFolder(const fs::path& folder) { opencl::set_driver_kernel_records_dir(folder); }
        ~RecordsFolder() { opencl::set_driver_kernel_records_dir({}); }
    };
    {
        const RecordsFolder shared(base / "records");
        const opencl::DriverKernelCache cache(context, "kernel void k() {}", "first renders");
        EXPECT_EQ(cache.record_path().parent_path(), base / "records");
        EXPECT_TRUE(fs::is_directory(base / "records"));
        cache.compile([&] { touchProgramStamp(base / "kcache"); });
        EXPECT_TRUE(fs::is_regular_file(cache.record_path()));
    }
    const opencl::DriverKernelCache ownFolder(context, "kernel void k() {}", "first renders");
    EXPECT_EQ(ownFolder.record_path().parent_path(), fs::path(paths::cacheDir()) / "driver-kernels");
    EXPECT_FALSE(ownFolder.warm()) << "the record is in the other folder";
    const RecordsFolder sharedAgain(base / "records");
    EXPECT_TRUE(opencl::DriverKernelCache(context, "kernel void k() {}", "first renders").warm());
    fs::remove_all(base);
}

// Something else in the record's place (a FIFO, which blocked the start for good; a folder) is cold
// at once; the next preparation puts a record in place of a FIFO.
TEST(ProgramBuild, ARecordThatIsNoRegularFileIsColdWithoutWaitingAndReplaced) {
    const opencl::Context context(test::gpuQueue());
    const fs::path folder = test::makeTempDir("lumivant-odd-records");
    layCompiledKernel(folder);
    const DriverCacheVariable driverCache; // restored however the test ends
    driverCache.set(folder.c_str());
    const opencl::DriverKernelCache cache(context, "kernel void k() {}", "odd records");
    ASSERT_TRUE(cache.applies()) << "the test device keeps compiled kernels";
    const fs::path record = cache.record_path();
    const struct {
        const char* what;
        std::function<void()> lay;
        bool replaced;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0) << std::strerror(errno); }, true},
        {"a folder", [&] { fs::create_directories(record / "inside"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(record);
        c.lay();
        auto asked = std::async(std::launch::async, [&] { return cache.warm(); });
        if (asked.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // Blocked in the open: a writer lets it go, so the test ends with its failure.
            const int writer = ::open(record.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
            ADD_FAILURE() << "the record was waited on";
            asked.wait();
            continue;
        }
        EXPECT_FALSE(asked.get());
        if (!c.replaced) continue;
        cache.compile([&] { touchProgramStamp(folder); });
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(record)));
        EXPECT_TRUE(cache.warm());
    }
    fs::remove_all(record);
    fs::remove_all(folder);
}

TEST_F(ProgramCacheTest, DamagedBinaryIsReplacedAndUsedNextTime) {
    opencl::Context context(test::gpuQueue());
    opencl::Function builder(context);
    std::string source;
    embeddedKernelSource(source);
    ASSERT_TRUE(builder.build_and_store_binary(source));
    const fs::path path = dir_ / builder.cache_key(source);
    const auto fullSize = fs::file_size(path);

    for (std::uintmax_t size : {fullSize / 2, std::uintmax_t{0}}) {
        fs::resize_file(path, size);
        auto before = opencl::program_stats();
        cl_program rebuilt = builder.make_program(source, "", "kernel_lumivant_pass");
        ASSERT_NE(rebuilt, nullptr);
        EXPECT_EQ(opencl::program_stats().rejected_binaries, before.rejected_binaries + 1);
        EXPECT_EQ(opencl::program_stats().source_builds, before.source_builds + 1);
        opencl::store_program_binaries();
        opencl::wait_for_program_binaries();
        // The damaged file was replaced by a whole binary. Its size need not equal the first one:
        // PoCL bundles whatever kernel machine code its shared cache holds for the program, and
        // other test processes fill that cache at the same time.
        EXPECT_GT(fs::file_size(path), size);
        clReleaseProgram(rebuilt);

        // The next start loads the stored binary again.
        before = opencl::program_stats();
        cl_program loaded = builder.make_program(source, "", "kernel_lumivant_pass");
        EXPECT_EQ(opencl::program_stats().binary_loads, before.binary_loads + 1);
        clReleaseProgram(loaded);
    }
}

TEST_F(ProgramCacheTest, LibraryCacheCommandFillsTheCache) {
    GPULibraryCache cache(test::gpuQueue());
    EXPECT_TRUE(cache.get_wait_completed());
    std::string source;
    embeddedKernelSource(source);
    EXPECT_FALSE(cache.has_cache(source));
    EXPECT_TRUE(cache.compile_cache(source));
    EXPECT_TRUE(cache.has_cache(source));
    EXPECT_TRUE(fs::exists(dir_ / opencl::Function(opencl::Context(test::gpuQueue())).cache_key(source)));
}

TEST_F(ProgramCacheTest, BuildFailureCarriesTheLog) {
    opencl::Context context(test::gpuQueue());
    opencl::Function builder(context);
    const std::string source = embedded_kernel_source("tests/gpu/kernels/broken.cl");
    const std::string message = messageOf([&] { builder.make_program(source, "tests/gpu/kernels/broken.cl", "kernel_broken"); });
    const std::string prefix = "Unable to build OpenCL program from: 'tests/gpu/kernels/broken.cl' on: kernel_broken: \n[";
    EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
    EXPECT_NE(message.find("undefined_symbol_in_test"), std::string::npos) << message;
    EXPECT_TRUE(filesIn(dir_).empty());

    const std::string stored = messageOf([&] { builder.build_and_store_binary(source, "broken"); });
    EXPECT_EQ(stored.rfind("Unable to build OpenCL program from: 'broken: \n[", 0), 0u) << stored;

    // Through kernel creation: the same error, and nothing is cached.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::string viaKernel = messageOf([] {
            Function function(test::gpuQueue(), "kernel_broken", false, "tests/gpu/kernels/broken.cl");
        });
        EXPECT_NE(viaKernel.find("undefined_symbol_in_test"), std::string::npos) << viaKernel;
    }
}

// A device that refuses the fixed language version still builds the program with the highest
// version it reports.
TEST_F(ProgramCacheTest, RefusedLanguageVersionFallsBack) {
    opencl::Context context(test::gpuQueue());
    opencl::Function builder(context);
    const std::string source = embedded_kernel_source("tests/gpu/kernels/test_kernels.cl");
    const std::string fixed = opencl::build_options();
    opencl::set_build_options("-cl-std=CL9.9 -cl-kernel-arg-info -cl-unsafe-math-optimizations -cl-single-precision-constant");
    cl_program program = nullptr;
    const std::string error = messageOf([&] { program = builder.make_program(source, "tests", "kernel_test_fill"); });
    opencl::set_build_options(fixed);
    EXPECT_EQ(error, "(no exception)");
    ASSERT_NE(program, nullptr);
    cl_int status = CL_SUCCESS;
    cl_kernel kernel = clCreateKernel(program, "kernel_test_fill", &status);
    EXPECT_EQ(status, CL_SUCCESS);
    clReleaseKernel(kernel);
    clReleaseProgram(program);
}

TEST(ProgramBuild, OptionsFallBackToTheDeviceVersion) {
    opencl::Context context(test::gpuQueue());
    const std::string fallback = opencl::Function::fallback_options(context.device());
    EXPECT_TRUE(std::regex_match(fallback, std::regex("-cl-std=CL[1-9]\\.[0-9] -cl-kernel-arg-info "
                                                      "-cl-unsafe-math-optimizations -cl-single-precision-constant")))
        << fallback;
    EXPECT_STREQ(opencl::kBuildOptions,
                 "-cl-std=CL2.0 -cl-kernel-arg-info -cl-unsafe-math-optimizations -cl-single-precision-constant");
}

} // namespace
} // namespace lumivant

namespace lumivant {
namespace {

// The atomic writers of both cache folders write "<file>.tmp<pid>" and rename it: a run killed in
// between leaves it. The first use of the folder in a later process removes those of ended runs,
// and nothing else.
TEST(CacheFolderTemporaries, TheFirstUseRemovesWhatEndedRunsLeftHalfWritten) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string dead = std::to_string(child);
    const std::string live = std::to_string(::getppid());
    const std::string own = std::to_string(::getpid());
    const std::vector<std::string> stale{"lumivant-ab12.bin.tmp" + dead, "lumivant-ab12.bin.check.tmp" + dead,
                                         "lumivant-x-1-00ff.kernels.tmp" + dead};
    const std::vector<std::string> kept{
        "lumivant-ab12.bin.tmp" + live,    // its writer still runs
        "lumivant-ab12.bin.tmp" + own,     // this process's own
        "lumivant-ab12.bin",               // a stored binary
        "lumivant-ab12.bin.tmp",           // no process id
        "lumivant-ab12.bin.tmp0" + dead,   // not a number as the writers write it
        "lumivant-ab12.bin.tmp" + dead + "x",
        ".tmp" + dead,                     // no file it was written for
    };
    const struct {
        const char* what;
        std::function<fs::path(const fs::path&)> firstUse; // points the cache at the folder and uses it
        std::function<void()> back;
    } folders[] = {
        {"the program binaries",
         [](const fs::path& folder) {
             opencl::set_program_cache_dir(folder.string());
             return fs::path(opencl::program_cache_dir());
         },
         [] { opencl::set_program_cache_dir(test::gpuProgramCacheDir()); }},
        {"the records of the driver's kernels",
         [](const fs::path& folder) {
             opencl::set_driver_kernel_records_dir(folder);
             return opencl::driver_kernel_records_dir();
         },
         [] { opencl::set_driver_kernel_records_dir({}); }},
    };
    for (const auto& c : folders) {
        SCOPED_TRACE(c.what);
        const fs::path folder = test::makeTempDir("lumivant-cache-temporaries");
        for (const auto& name : stale) std::ofstream(folder / name) << "half";
        for (const auto& name : kept) std::ofstream(folder / name) << "kept";
        fs::create_directories(folder / ("lumivant-cd34.bin.tmp" + dead)); // a folder is none of theirs
        EXPECT_EQ(c.firstUse(folder), folder);
        c.back();
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
        std::set<std::string> expected(kept.begin(), kept.end());
        expected.insert("lumivant-cd34.bin.tmp" + dead);
        EXPECT_EQ(names, expected);
    }
}

} // namespace
} // namespace lumivant
