// The device choice: scores of device labels, the choice over an injected device list with its
// log lines, the settings file left alone when the saved device is present, a device label
// nobody has, the manager made on the application's thread while a job asking first waits,
// the first renders' kernels compiled by helpers that die or are held, and a machine without any
// OpenCL platform.
#include "app/Paths.h"
#include "app/Settings.h"
#include "profiles/User.h"
#include "gpu/ClHelper.h"
#include "gpu/DeviceCache.h"
#include "gpu/GPULibraryCache.h"
#include "gpu/MemoryPool.h"
#include "gpu/PassKernel.h"
#include "session/DeviceListing.h"
#include "session/DeviceManager.h"
#include "session/DeviceScore.h"
#include "session/FirstRenders.h"
#include "session/ProcessingStatus.h"
#include "tools/profile_tool/ProfileSet.h"

#include "support/ConsoleCapture.h"
#include "support/EnvironmentSetting.h"
#include "support/FreshProcess.h"
#include "support/GpuTestEnvironment.h"
#include "support/ProcessNice.h"
#include "support/StepBound.h"
#include "support/ThreadState.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <regex>
#include <vector>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace lumivant;

namespace {

namespace fs = std::filesystem;

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// A device pool listing made-up devices: labelled "Test: <name>", with ids nothing else uses and
// no queues, so no program is ever built for them.
class LabelledDevices : public gpu_device_cache {
public:
    explicit LabelledDevices(const std::vector<std::string>& names) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            auto device = std::make_shared<clHelper::Device>();
            device->vendor = "Test";
            device->name = names[i];
            device->id = reinterpret_cast<cl_device_id>(static_cast<std::uintptr_t>(0x1000 + i));
            records_.push_back(std::move(device));
        }
    }
    std::vector<const void*> get_device_list(std::uint32_t) const override {
        std::vector<const void*> list;
        for (const auto& device : records_) {
            list.push_back(device.get());
        }
        return list;
    }
    std::vector<const void*> get_device_list() const override { return get_device_list(0); }
    const void* get_command_queue(std::uint64_t) override { return nullptr; }

private:
    std::vector<std::shared_ptr<clHelper::Device>> records_;
};

class DeviceChoice : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", test::makeTempDir("device-manager").c_str(), 1);
        Settings::instance().system.deviceId = std::string();
    }

    // Counts the program caches the manager asks for: none means no build was tried.
    GpuDeviceManager::ProgramCacheFactory countingProgramCache() {
        return [this](const void* queue) {
            ++programCacheRequests;
            return std::make_unique<GPULibraryCache>(queue);
        };
    }

    int programCacheRequests = 0;
};

TEST(DeviceScore, LabelsRankByFamilyAndModel) {
    const std::pair<const char*, int> cases[] = {
        {"NVIDIA Corporation: NVIDIA GeForce RTX 4090", 10090},
        {"NVIDIA Corporation: NVIDIA RTX A6000", 13000},
        {"NVIDIA Corporation: Quadro P4000", 11000},
        {"NVIDIA Corporation: Quadro", 7000},
        {"Advanced Micro Devices, Inc.: AMD Radeon RX 6800 XT", 12800},
        {"Intel(R) Corporation: Intel(R) UHD Graphics 630", 730},
        {"Intel(R) Corporation: Intel(R) Iris(R) Xe Graphics", 100},
        {"Intel(R) Corporation: Intel(R) Iris(R) Xe MAX Graphics", 100},
        {"Apple: Apple M2 Max", 10230},
        {"Apple: Apple M1 Ultra", 10140},
        {"Apple: Apple M3 Pro Max", 10330},
        {"Apple: Apple M4", 10400},
        {"NVIDIA Corporation: NVIDIA GeForce GTX 1080", 6080},
        {"nvidia: geforce gtx 1080", 1},
        {"NVIDIA Corporation: NVIDIA TITAN V", 1},
        {"NVIDIA Corporation: NVIDIA Titan X", 9000},
        {"AMD: Radeon Pro W6800", 11800},
        {"AMD: Radeon Pro with RTX 5000 inside", 11000},
        {"AMD: AMD Radeon Graphics", 3000},
        {"The pocl project: cpu-haswell-AMD EPYC 7B13 64-Core Processor", 1},
    };
    for (const auto& [label, score] : cases) {
        EXPECT_EQ(gpuDeviceScore(label), score) << label;
    }
    EXPECT_EQ(numberAfterKeyword("GTX", "GTX"), 0);
    EXPECT_EQ(numberAfterKeyword("RTX A6000 12", "RTX"), 6000);
    EXPECT_EQ(numberAfterKeyword("x 99999999999999999999", "x"), numberAfterKeyword("x 99999999999", "x"))
        << "absurd digit runs saturate";
}

TEST_F(DeviceChoice, OnlyOrBestDeviceIsChosenAndLoggedInOrder) {
    struct Case {
        std::vector<std::string> names;
        std::string chosen;
    };
    const Case cases[] = {
        {{"Solo"}, "Test: Solo"},                               // taken without scoring
        {{"Some CPU", "Intel Iris"}, "Test: Intel Iris"},       // scores 1 and 100
        {{"First plain", "Second plain"}, "Test: First plain"}, // a tie keeps the first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        Settings::instance().system.deviceId = std::string("Gone: old card");
        std::string log;
        {
            test::ConsoleCapture console;
            GpuDeviceManager manager(std::make_shared<LabelledDevices>(c.names), countingProgramCache());
            log = console.text();
        }
        EXPECT_EQ(static_cast<std::string>(Settings::instance().system.deviceId), c.chosen);
        EXPECT_TRUE(fs::exists(paths::settingsFile())) << "a chosen device is saved";
        EXPECT_EQ(countOf(log, "  GPU: "), c.names.size() - 1) << log;
        if (c.names.size() == 1) {
            EXPECT_EQ(log.find("Trying to select best GPU"), std::string::npos) << log;
            EXPECT_EQ(log.find("Selected best GPU"), std::string::npos) << log;
            continue;
        }
        const std::size_t trying =
            log.find("INFO [Device Man] Trying to select best GPU from " + std::to_string(c.names.size()) + " devices");
        const std::size_t scored = log.find("INFO [Device Man]   GPU: Test: " + c.names[1] + " score: ");
        const std::size_t selected = log.find("INFO [Device Man] Selected best GPU: " + c.chosen + " score: ");
        ASSERT_NE(trying, std::string::npos) << log;
        ASSERT_NE(scored, std::string::npos) << log;
        ASSERT_NE(selected, std::string::npos) << log;
        EXPECT_LT(trying, scored);
        EXPECT_LT(scored, selected);
    }
    EXPECT_EQ(programCacheRequests, 0) << "made-up devices give no queue, so nothing is built";
}

TEST_F(DeviceChoice, PresentSavedDeviceLeavesTheSettingsFileAlone) {
    Settings::instance().system.deviceId = std::string("Test: Second");
    Settings::instance().saveAll();
    const fs::path file = paths::settingsFile();
    const auto past = fs::last_write_time(file) - std::chrono::hours(1);
    fs::last_write_time(file, past);

    test::ConsoleCapture console;
    GpuDeviceManager manager(std::make_shared<LabelledDevices>(std::vector<std::string>{"First", "Second"}),
                             countingProgramCache());
    EXPECT_EQ(fs::last_write_time(file), past);
    EXPECT_EQ(static_cast<std::string>(Settings::instance().system.deviceId), "Test: Second");
    EXPECT_EQ(manager.savedDeviceIndex(), 1);
    EXPECT_EQ(console.text().find("select best GPU"), std::string::npos) << console.text();

    const auto& listed = manager.logDevices();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].label, "Test: First");
    EXPECT_EQ(countOf(console.text(), "INFO [Device Man] Listing device "), 2u) << console.text();
    EXPECT_NE(console.text().find("Listing device Test: First \n"), std::string::npos) << console.text();
    EXPECT_NE(console.text().find("Listing device Test: Second \n"), std::string::npos) << console.text();
}

TEST_F(DeviceChoice, UnknownLabelGivesNoQueueAndNoBuild) {
    opencl::set_program_cache_dir(test::gpuProgramCacheDir());
    auto pool = std::make_shared<gpu_device_cache>();
    ASSERT_FALSE(pool->get_device_list().empty()) << "an OpenCL device is needed";
    GpuDeviceManager manager(pool, countingProgramCache());
    ASSERT_TRUE(manager.hasSavedDevice());
    manager.waitForPreparation(); // a cold device's program is built first
    const int requestsAfterConstruction = programCacheRequests;
    EXPECT_GE(requestsAfterConstruction, 1) << "the real device's program was checked";

    test::ConsoleCapture console;
    manager.setDevice("Gone: old card");
    EXPECT_EQ(static_cast<std::string>(Settings::instance().system.deviceId), "Gone: old card");
    EXPECT_NE(console.text().find("*ERROR* [Device Man] Could not select a device from settings Gone: old card"),
              std::string::npos)
        << console.text();
    EXPECT_EQ(programCacheRequests, requestsAfterConstruction) << "no build for a device nobody has";
    EXPECT_EQ(manager.commandQueue(), nullptr);

    // Back on a listed device, queues are handed out and taken back.
    ASSERT_TRUE(manager.ensureDevice());
    const void* queue = manager.commandQueue();
    ASSERT_NE(queue, nullptr);
    manager.releaseCommandQueue(queue);
}

// The application-wide manager is made on the application's thread, never by the job that asks
// for it first (it would write the settings off that thread): the job waits until the application's
// thread, handling its events, has made it with a device chosen and saved, and then gets a queue of
// that device once its program is prepared. In a fresh process: the manager is made once a process.
TEST_F(DeviceChoice, TheManagerIsMadeOnTheApplicationsThreadWhileAJobAskingFirstWaits) {
    if (!test::inFreshProcess()) return;
    opencl::set_program_cache_dir(test::gpuProgramCacheDir());
    int argc = 1;
    char name[] = "device-manager-test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    // The manager asks for its first program cache while it is made, on the thread that makes it.
    static std::atomic<QThread*> maker{nullptr};
    DeviceManager::setPreparationHooks(
        [](const void* queue) {
            QThread* none = nullptr;
            maker.compare_exchange_strong(none, QThread::currentThread());
            return std::make_unique<GPULibraryCache>(queue);
        },
        {});
    std::promise<bool> queued;
    std::future<bool> given = queued.get_future();
    std::thread asking([&] {
        GpuDeviceManager& manager = DeviceManager::instance();
        const void* queue = manager.commandQueue();
        queued.set_value(queue != nullptr && manager.buildDone());
        manager.releaseCommandQueue(queue);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (given.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents();
    }
    const bool answered = given.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    if (!answered) {
        asking.detach(); // stuck for good: the test has failed
    }
    ASSERT_TRUE(answered) << "the asking job was never given the manager";
    asking.join();
    EXPECT_EQ(maker.load(), app.thread()) << "the manager was made off the application's thread";
    EXPECT_TRUE(given.get()) << "a queue once the program is prepared";
    EXPECT_EQ(DeviceManager::madeInstance(), &DeviceManager::instance());
    EXPECT_TRUE(DeviceManager::instance().hasSavedDevice());
    EXPECT_FALSE(static_cast<std::string>(Settings::instance().system.deviceId).empty());
}

// Helpers that compile the first renders' kernels, played by scripts telling their progress on
// descriptor 3 as the real one does; the launches this process would run are counted.
GpuDeviceManager::FirstRenders helpedFirstRenders(const std::string& helper, int& launchesHere) {
    static int made = 0;
    return {[&launchesHere](const void*) { ++launchesHere; },
            "helped first renders " + std::to_string(::getpid()) + "-" + std::to_string(++made),
            {"/bin/sh", {"-c", helper, "helper"}},
            {},
            {}};
}

// A helper that dies fails its own share and never the device; this process builds its program
// (even one a helper built is preprocessed into the driver's folder) and compiles what the helpers
// failed only where the driver's folder has room (a compile that finds the disk full ends the
// process), else the user is told why the kernels could not be compiled.
TEST_F(DeviceChoice, AKernelCompilerThatDiesFailsItsShareNeverTheDevice) {
    opencl::set_program_cache_dir(test::gpuProgramCacheDir());
    auto pool = std::make_shared<gpu_device_cache>();
    ASSERT_FALSE(pool->get_device_list().empty()) << "an OpenCL device is needed";
    const fs::path takesNoFile = test::makeTempDir("kernel-folder-is-a-file") / "kcache";
    { std::ofstream(takesNoFile) << "not a folder"; }
    const struct {
        const char* name;
        std::string helper;
        bool folderTakesNoFile;
        int launchesHere;
        std::string logged;
        std::string told; // empty: nothing
    } cases[] = {
        {"dies after its share of the first picture", "echo built >&3; echo first >&3; kill -ABRT $$", false, 0,
         "WARNING [Device Man] Some of the first renders' kernels compile at first use: kernel compiler 0 was ended "
         "by signal 6",
         ""},
        {"dies before the program is built", "kill -ABRT $$", false, 1,
         "WARNING [Device Man] The kernel compiler failed, compiling here: kernel compiler 0 was ended by signal 6", ""},
        {"builds the program, no room here", "echo built >&3; echo first >&3; echo done >&3", true, 0,
         "*ERROR* [Device Man] GPU program build failed: ",
         "The GPU kernels could not be compiled: " + takesNoFile.string() + " cannot be used (it is not a folder)"},
        {"dies before the program is built, no room here", "kill -ABRT $$", true, 0,
         "*ERROR* [Device Man] GPU program build failed: the kernel compiler failed (kernel compiler 0 was ended by "
         "signal 6",
         "The GPU kernels could not be compiled: " + takesNoFile.string() + " cannot be used (it is not a folder)"},
    };
    const char* driverFolder = std::getenv("POCL_CACHE_DIR");
    const std::string kept = driverFolder != nullptr ? driverFolder : "";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string told;
        const ProcessingStatusHooks previous =
            ProcessingStatus::install({.reportGpuError = [&](const std::string& text) { told = text; }});
        if (c.folderTakesNoFile) ::setenv("POCL_CACHE_DIR", takesNoFile.c_str(), 1);
        int launchesHere = 0;
        test::ConsoleCapture console;
        {
            GpuDeviceManager manager(pool, {}, helpedFirstRenders(c.helper, launchesHere));
            manager.waitForPreparation();
            const void* queue = manager.commandQueue();
            EXPECT_NE(queue, nullptr);
            manager.releaseCommandQueue(queue);
        }
        const std::string log = console.text();
        if (kept.empty()) ::unsetenv("POCL_CACHE_DIR"); else ::setenv("POCL_CACHE_DIR", kept.c_str(), 1);
        ProcessingStatus::install(previous);
        EXPECT_EQ(launchesHere, c.launchesHere);
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_EQ(told.substr(0, c.told.size()), c.told);
        EXPECT_EQ(told.empty(), c.told.empty()) << told;
    }
}

// A first start ends whichever compiler dies at whichever step (a crash, an out-of-memory kill):
// the others are released and build the program where the builder died before it, the owner
// compiles everything itself where all did, and a preparation whose shares failed is not counted
// as done (the next start prepares again); nothing needs the user's word, nothing is told. Three
// compilers as the real helper's protocol has them: the builder ("--build", $5) builds at once and
// then waits for its input; the others wait for their input, then build. The one that dies (the
// first to make the mark) kills itself at the row's point. Where a waiting one dies first, the
// builder builds only once released, so that its build cannot come before that death.
TEST_F(DeviceChoice, AFirstStartEndsWhicheverCompilerDiesAtWhicheverStep) {
    opencl::set_program_cache_dir(test::gpuProgramCacheDir());
    auto pool = std::make_shared<gpu_device_cache>();
    ASSERT_FALSE(pool->get_device_list().empty()) << "an OpenCL device is needed";
    using S = PreparationStep;
    const std::vector<S> othersBuild{S::othersBuild, S::ownerBuilds, S::helpersCompile, S::restCompiles,
                                     S::sharesFailed};
    const std::vector<S> builderBuilt{S::ownerBuilds, S::helpersCompile, S::restCompiles, S::sharesFailed};
    const std::string killed = " was ended by signal 9 \\(Killed\\) while it ";
    const struct {
        const char* name;
        const char* who; // builder, waiting, or any (every compiler dies there)
        const char* at;  // building, waiting (for its input), compiling (the first picture), finishing (the rest)
        bool builderHeld;
        bool leavesItsPipesHeld; // what it started holds its pipes and waits for its input
        std::vector<S> steps;
        std::string logged; // a regular expression
    } cases[] = {
        {"the builder dies before it built while the others wait", "builder", "building", false, false, othersBuild,
         "compile at first use: kernel compiler 0" + killed + "built the program"},
        {"the builder dies before it built, what it started holding its pipes", "builder", "building", false, true,
         othersBuild, "compile at first use: kernel compiler 0" + killed + "built the program"},
        {"the builder dies waiting for its input after it built", "builder", "waiting", false, false, builderBuilt,
         "compile at first use: kernel compiler 0" + killed + "compiled the first picture's kernels"},
        {"the builder dies before its share of the first picture", "builder", "compiling", false, false, builderBuilt,
         "compile at first use: kernel compiler 0" + killed + "compiled the first picture's kernels"},
        {"the builder dies after its share of the first picture", "builder", "finishing", false, false, builderBuilt,
         "compile at first use: kernel compiler 0" + killed + "compiled the other first renders' kernels"},
        {"a compiler dies waiting for its input while the builder builds", "waiting", "waiting", true, false,
         othersBuild, "compile at first use: kernel compiler [12]" + killed + "built the program"},
        {"a compiler dies before it built once released", "waiting", "building", false, false, builderBuilt,
         "compile at first use: kernel compiler [12]" + killed + "built the program"},
        {"a compiler dies before its share of the first picture", "waiting", "compiling", false, false, builderBuilt,
         "compile at first use: kernel compiler [12]" + killed + "compiled the first picture's kernels"},
        {"a compiler dies after its share of the first picture", "waiting", "finishing", false, false, builderBuilt,
         "compile at first use: kernel compiler [12]" + killed + "compiled the other first renders' kernels"},
        {"the builder dies before it built, then each of the others once released", "any", "building", false, false,
         {S::othersBuild, S::compilesHere, S::done},
         "The kernel compiler failed, compiling here: kernel compiler 0" + killed + "built the program"},
    };
    test::StepBound bound("the first row's start");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path mark = test::makeTempDir("compiler-dies") / "died";
        const std::string dies = std::string("dies() { if [ \"$1\" = ") + c.at + " ] && { [ $role = " + c.who +
                                 " ] || [ any = " + c.who + " ]; } && { [ any = " + c.who + " ] || mkdir '" +
                                 mark.string() + "' 2>/dev/null; }; then " +
                                 (c.leavesItsPipesHeld ? "exec 4<&0; cat <&4 > /dev/null & " : "") + "kill -KILL $$; fi; }; ";
        const std::string helper =
            "role=waiting; [ \"$5\" = --build ] && role=builder; " + dies +
            "input() { while read -r line; do :; done; }; "
            "if [ $role = builder ]; then " + std::string(c.builderHeld ? "input; " : "") +
            "dies building; echo built >&3; dies waiting; input; "
            "else dies waiting; input; dies building; echo built >&3; fi; "
            "dies compiling; echo first >&3; dies finishing; echo done >&3";
        int launchesHere = 0;
        GpuDeviceManager::FirstRenders renders = helpedFirstRenders(helper, launchesHere);
        renders.children.count = 3;
        std::vector<S> steps;
        renders.reached = [&](S step) { steps.push_back(step); };
        std::string told;
        const ProcessingStatusHooks previous =
            ProcessingStatus::install({.reportGpuError = [&](const std::string& text) { told = text; }});
        test::ConsoleCapture console;
        GpuPreparation prepared;
        bound.next(std::string("the end of the first start where ") + c.name);
        {
            GpuDeviceManager manager(pool, {}, std::move(renders));
            manager.waitForPreparation();
            EXPECT_TRUE(manager.buildDone());
            prepared = manager.lastPreparation();
        }
        ProcessingStatus::install(previous);
        EXPECT_EQ(steps, c.steps);
        EXPECT_TRUE(fs::exists(mark) || std::string(c.who) == "any") << "the row's compiler did not die";
        EXPECT_EQ(prepared.failure, "");
        EXPECT_EQ(told, "");
        EXPECT_EQ(prepared.kernelsCompiled, c.steps.back() == S::done)
            << "counted as prepared while a share failed: the next start would not prepare again";
        EXPECT_EQ(launchesHere, c.steps.back() == S::done ? 1 : 0);
        EXPECT_TRUE(std::regex_search(console.text(), std::regex(c.logged))) << console.text();
    }
}

// The owner's own build that fails ends the preparation at its failed step: the user is told, no
// helper is released to compile (their compiles would go on without a program here), and nothing
// compiles here.
TEST_F(DeviceChoice, TheOwnersFailedBuildEndsThePreparationWithoutReleasingTheHelpers) {
    struct FailingBuild : GPULibraryCache {
        using GPULibraryCache::GPULibraryCache;
        bool has_cache(const std::string&) const override { return false; }
        bool compile_cache(const std::string&) const override { throw std::runtime_error("the build failed here"); }
    };
    opencl::set_program_cache_dir(test::gpuProgramCacheDir());
    auto pool = std::make_shared<gpu_device_cache>();
    ASSERT_FALSE(pool->get_device_list().empty()) << "an OpenCL device is needed";
    const fs::path released = test::makeTempDir("owner-build-fails") / "released";
    int launchesHere = 0;
    GpuDeviceManager::FirstRenders renders = helpedFirstRenders(
        "echo built >&3; cat > /dev/null; touch '" + released.string() + "'; echo first >&3; echo done >&3",
        launchesHere);
    std::vector<PreparationStep> steps;
    renders.reached = [&](PreparationStep step) { steps.push_back(step); };
    std::string told;
    const ProcessingStatusHooks previous =
        ProcessingStatus::install({.reportGpuError = [&](const std::string& text) { told = text; }});
    test::ConsoleCapture console;
    {
        // The helpers left unreleased hold their input: their end must not wait for it.
        test::StepBound bound("the failed preparation and the end of its held helpers");
        GpuDeviceManager manager(
            pool, [](const void* queue) { return std::make_unique<FailingBuild>(queue); }, std::move(renders));
        manager.waitForPreparation();
        EXPECT_EQ(manager.lastPreparation().failure, "the build failed here");
    }
    ProcessingStatus::install(previous);
    EXPECT_EQ(steps, (std::vector<PreparationStep>{PreparationStep::ownerBuilds, PreparationStep::failed}));
    EXPECT_FALSE(fs::exists(released)) << "a helper was released after the owner's build failed";
    EXPECT_EQ(launchesHere, 0);
    EXPECT_FALSE(told.empty());
    EXPECT_NE(console.text().find("GPU program build failed: the build failed here"), std::string::npos)
        << console.text();
}

// The device is ready once every helper has compiled its share of the first picture, while the
// rest of their shares still compile (the helpers held on a lock the test holds).
TEST_F(DeviceChoice, TheDeviceIsReadyForTheFirstPictureWhileTheRestStillCompiles) {
    opencl::set_program_cache_dir(test::gpuProgramCacheDir());
    auto pool = std::make_shared<gpu_device_cache>();
    ASSERT_FALSE(pool->get_device_list().empty()) << "an OpenCL device is needed";
    const fs::path lock = test::makeTempDir("kernel-compilers-held") / "lock";
    const int held = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    int launchesHere = 0;
    GpuDeviceManager manager(
        pool, {},
        helpedFirstRenders("echo built >&3; echo first >&3; flock -s '" + lock.string() + "' true; echo done >&3",
                           launchesHere));
    auto queued = std::async(std::launch::async, [&] { return manager.commandQueue(); });
    const void* queue = queued.get(); // off the application's thread: waits for the first picture's kernels
    EXPECT_NE(queue, nullptr);
    EXPECT_TRUE(manager.buildDone());
    auto prepared = std::async(std::launch::async, [&] { manager.waitForPreparation(); });
    EXPECT_EQ(prepared.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout)
        << "the preparation ended while the helpers still compiled";
    manager.releaseCommandQueue(queue);

    ASSERT_EQ(::flock(held, LOCK_UN), 0);
    ::close(held);
    prepared.get();
    EXPECT_TRUE(manager.lastPreparation().kernelsCompiled);
    EXPECT_EQ(launchesHere, 0) << "the helpers' launches ran here too";
}

// The compilers are released (their input ends) only once this process has built its own program
// from the driver's folder: a compile of theirs that filled the disk would end that build. Watched
// with the real helpers at the step that releases them, before it is acted on: every helper then
// sleeps reading its input (a released one never reads it again) and none has claimed a launch;
// once the step is acted on they claim the first picture's launches.
TEST_F(DeviceChoice, TheRealCompilersClaimNothingBeforeTheOwnerHasBuiltItsProgram) {
    opencl::set_program_cache_dir(test::makeTempDir("owner-build-programs").string()); // the owner builds too
    const struct Restore {
        ~Restore() { opencl::set_program_cache_dir(test::gpuProgramCacheDir()); }
    } restore;
    auto pool = std::make_shared<gpu_device_cache>();
    ASSERT_FALSE(pool->get_device_list().empty()) << "an OpenCL device is needed";
    const std::string profiles = std::make_shared<platform::User>(paths::bundleIdV7(), 14)->userDataFolder();
    ASSERT_TRUE(tools::installProfileSet(LUMIVANT_FILM_PROFILES_DIR, profiles).ok());
    const fs::path temporary = test::makeTempDir("owner-build-claims");
    const test::EnvironmentSetting claimsHere("TMPDIR", temporary.string());
    const auto claimed = [&] {
        std::size_t files = 0;
        for (const auto& folder : fs::directory_iterator(temporary)) {
            if (folder.is_directory()) files += static_cast<std::size_t>(std::distance(fs::directory_iterator(folder.path()), {}));
        }
        return files;
    };
    // This process's helpers whose main thread sleeps in a read of its standard input (read is
    // system call 0 on x86-64, 63 on arm64).
    const auto helpersReadingTheirInput = [] {
#if defined(__x86_64__)
        const std::string reading = "0 0x0 ";
#else
        const std::string reading = "63 0x0 ";
#endif
        std::size_t readingHelpers = 0;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("/proc", error)) {
            std::error_code unreadable;
            if (fs::read_symlink(entry.path() / "exe", unreadable) != fs::path(LUMIVANT_KERNEL_COMPILER_PROGRAM)) continue;
            std::string stat, call;
            std::getline(std::ifstream(entry.path() / "stat"), stat);
            std::istringstream fields(stat.substr(stat.rfind(')') + 1));
            std::string state;
            pid_t parent = 0;
            fields >> state >> parent;
            std::getline(std::ifstream(entry.path() / "syscall"), call);
            if (parent == ::getpid() && call.starts_with(reading)) ++readingHelpers;
        }
        return readingHelpers;
    };
    std::vector<PreparationStep> steps;
    std::size_t claimedWhileHeld = 0;
    std::size_t readingWhileHeld = 0;
    std::size_t claimedForTheFirstPicture = 0;
    GpuDeviceManager::FirstRenders renders{
        [](const void* queue) { launchFirstRenders(queue); },
        "owner's build first " + std::to_string(::getpid()),
        {LUMIVANT_KERNEL_COMPILER_PROGRAM, {}},
        {},
        [&](PreparationStep step) {
            steps.push_back(step);
            if (step == PreparationStep::restCompiles) claimedForTheFirstPicture = claimed();
            if (step != PreparationStep::helpersCompile) return;
            const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            while ((readingWhileHeld = helpersReadingTheirInput()) < kernelChildCount() &&
                   std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            claimedWhileHeld = claimed();
        }};
    {
        GpuDeviceManager manager(pool, {}, std::move(renders));
        manager.waitForPreparation();
        EXPECT_EQ(manager.lastPreparation().failure, "");
    }
    EXPECT_EQ(readingWhileHeld, kernelChildCount()) << "a helper was released before this process had built its program";
    EXPECT_EQ(claimedWhileHeld, 0u) << "a helper compiled before this process had built its program";
    EXPECT_GT(claimedForTheFirstPicture, 0u) << "the helpers claimed nothing once released";
    EXPECT_EQ(steps, (std::vector<PreparationStep>{PreparationStep::ownerBuilds, PreparationStep::helpersCompile,
                                                   PreparationStep::restCompiles, PreparationStep::done}));
}

// Launches whose record stands for these (the editor's first renders, which launch every look's
// kernels, for one look's export) make the device ready without a preparation; a record of other
// launches, or none, does not.
TEST_F(DeviceChoice, ARecordOfLaunchesReadyWithTheseSparesTheirPreparation) {
    opencl::set_program_cache_dir(test::gpuProgramCacheDir());
    auto pool = std::make_shared<gpu_device_cache>();
    ASSERT_FALSE(pool->get_device_list().empty()) << "an OpenCL device is needed";
    const std::string run = " " + std::to_string(::getpid());
    const auto launchesOf = [&](const std::string& name, std::vector<std::string> readyWith) {
        int launches = 0;
        // A pass over a tiny texture: the record names the kernels of the programs the launches used.
        const auto launch = [&launches](const void* queue) {
            ++launches;
            const auto texture = MemoryPool::instance().texture(queue, test::textureDesc(4, 4));
            PassKernel(queue, texture, texture, true).process();
        };
        GpuDeviceManager manager(pool, {}, {launch, name + run, {}, std::move(readyWith), {}});
        manager.waitForPreparation();
        return launches;
    };
    ASSERT_EQ(launchesOf("editor", {}), 1) << "no record of its launches yet";
    const struct {
        const char* look;
        std::vector<std::string> readyWith;
        int launches;
    } cases[] = {
        {"look a", {"editor" + run}, 0},
        {"look b", {"other" + run, "editor" + run}, 0},
        {"look c", {}, 1},
        {"look d", {"other" + run}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(launchesOf(c.look, c.readyWith), c.launches) << c.look;
    }
    EXPECT_EQ(launchesOf("look d", {"other" + run}), 0) << "its own record, written by its preparation";
}

// The helpers compile in the background once the first picture's kernels are in and nobody waits
// for the rest; whoever then waits for every kernel (an export) has them at normal priority again,
// and one who waits from the start (the export program) never sees them lowered. The helpers are
// held on locks the test holds: "first" before their share of the first picture, "rest" after it.
TEST_F(DeviceChoice, TheKernelCompilersRunInTheBackgroundOnlyWhileNobodyWaitsForThem) {
    opencl::set_program_cache_dir(test::gpuProgramCacheDir());
    auto pool = std::make_shared<gpu_device_cache>();
    ASSERT_FALSE(pool->get_device_list().empty()) << "an OpenCL device is needed";
    const int low = niceOf(CompilerPriority::background);
    const int raised = test::mayRaisePriority() ? 0 : low;
    for (const bool waitsFromTheStart : {false, true}) {
        SCOPED_TRACE(waitsFromTheStart ? "waits from the start" : "waits once the first picture is in");
        const fs::path folder = test::makeTempDir("kernel-compilers-priority");
        int held[2];
        for (int i = 0; i < 2; ++i) {
            held[i] = ::open((folder / (i == 0 ? "first" : "rest")).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_GE(held[i], 0);
            ASSERT_EQ(::flock(held[i], LOCK_EX), 0);
        }
        const auto hold = [&](const char* lock) { return "flock -s '" + (folder / lock).string() + "' true; "; };
        const fs::path pids = folder / "pids";
        const auto nices = [&] {
            std::vector<pid_t> running;
            std::ifstream in(pids);
            for (pid_t pid; in >> pid;) running.push_back(pid);
            return test::threadNices(running);
        };
        int launchesHere = 0;
        GpuDeviceManager manager(pool, {},
                                 helpedFirstRenders("echo $$ >> '" + pids.string() + "'; echo built >&3; " +
                                                        hold("first") + "echo first >&3; " + hold("rest") +
                                                        "echo done >&3",
                                                    launchesHere));
        // Returns once the waiter sleeps in its wait.
        const auto waitForAll = [&manager] {
            std::promise<pid_t> thread;
            std::future<pid_t> known = thread.get_future();
            std::future<void> waiting = std::async(std::launch::async, [&manager, thread = std::move(thread)]() mutable {
                thread.set_value(test::currentThreadId());
                manager.waitForPreparation();
            });
            // A wait that has ended already (nothing to wait for) never sleeps: the checks after it tell.
            test::waitUntilAsleep(known.get(), [&waiting] {
                return waiting.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            });
            return waiting;
        };
        std::future<void> waiting;
        if (waitsFromTheStart) waiting = waitForAll();
        ASSERT_EQ(::flock(held[0], LOCK_UN), 0);
        const void* queue = std::async(std::launch::async, [&] { return manager.commandQueue(); }).get();
        EXPECT_NE(queue, nullptr);
        manager.releaseCommandQueue(queue);
        const std::size_t threads = nices().size();
        ASSERT_EQ(threads, kernelChildCount());
        if (waitsFromTheStart) {
            EXPECT_EQ(nices(), std::vector<int>(threads, 0)) << "lowered while the export waited";
        } else {
            EXPECT_EQ(nices(), std::vector<int>(threads, low)) << "nobody waits once the first picture is in";
            waiting = waitForAll();
            EXPECT_EQ(nices(), std::vector<int>(threads, raised)) << "an export waits for the rest";
        }
        ASSERT_EQ(::flock(held[1], LOCK_UN), 0);
        waiting.get();
        for (const int fd : held) ::close(fd);
        EXPECT_EQ(launchesHere, 0);
    }
}

// Without any OpenCL platform the program goes on: no device, no window, and every queue request
// says why it gives none. In a child process so that the ICD loader starts from nothing.
TEST(DeviceManagerDeathTest, NoPlatformListsNoDeviceAndGivesNoQueue) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto emptyVendors = test::makeTempDir("lumivant-no-icd");
    EXPECT_EXIT(
        {
            ::setenv("OCL_ICD_VENDORS", emptyVendors.c_str(), 1);
            test::ConsoleCapture console;
            GpuDeviceManager& manager = DeviceManager::instance();
            const void* queue = manager.commandQueue();
            const std::string log = console.text();
            const bool ok = manager.devices().empty() && !manager.hasSavedDevice() && !manager.ensureDevice() &&
                            queue == nullptr && QCoreApplication::instance() == nullptr &&
                            log.find("*ERROR* [Device Man] No GPU devices available") != std::string::npos &&
                            log.find("*ERROR* [Device Man] Could not find GPU devices") != std::string::npos &&
                            log.find("Building GPU program") == std::string::npos;
            std::fprintf(stderr, "%s\n%s\n", ok ? "start-up goes on without a device" : "unexpected", log.c_str());
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "start-up goes on without a device");
}

// Under load the driver has listed no device at one call and its device at the next: the listing
// is made again, after a short pause, before anyone is told that there is no device; a driver that
// never lists one is asked a few times only, and a listing that throws counts as an empty one.
TEST(DeviceListing, AnEmptyOrFailedListingIsMadeAgainBeforeThereIsNoDevice) {
    enum Listing { fails, empty, listed };
    struct Case {
        const char* name;
        std::vector<Listing> listings; // the last one repeats
        int makings;
        bool found;
    };
    const Case cases[] = {
        {"listed at once", {listed}, 1, true},
        {"empty twice, then listed", {empty, empty, listed}, 3, true},
        {"failed, then listed", {fails, listed}, 2, true},
        {"never listed", {empty}, 4, false},
        {"failing for good", {fails}, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int makings = 0;
        const auto cache = listedDeviceCache(
            [&]() -> std::shared_ptr<gpu_device_cache> {
                const Listing listing = c.listings[std::min<std::size_t>(makings, c.listings.size() - 1)];
                ++makings;
                if (listing == fails) throw std::runtime_error("opencl call returned error -1001");
                return std::make_shared<LabelledDevices>(listing == listed ? std::vector<std::string>{"GPU"}
                                                                           : std::vector<std::string>{});
            },
            DeviceListingTries{.attempts = 4, .firstPause = std::chrono::milliseconds(1)});
        EXPECT_EQ(makings, c.makings);
        EXPECT_EQ(cache != nullptr && !cache->get_device_list(device_kind::gpu | device_kind::cpu).empty(), c.found);
    }
}

} // namespace
