// The full-screen preview stepping to the next image: from the arrow key's slot to the image
// shown, for a 24-megapixel JPEG without and with a stored edit (the film process on PoCL), on a
// private Xvfb of 1920 x 1080. The process keeps to two cores when LUMIVANT_BENCH_TWO_CORES is set,
// else it uses every core (counter "cores"); wanted with the edit on eight cores: 1.5 s or less.
// Counters: "gui_longest_ms", the GUI thread's longest stretch away from its event loop over the
// steps (the load runs on a thread of its own, so the window keeps answering); "process_cpu_ms",
// the processor time of the whole process per step.
// The catalog, the film profiles and the program cache live in a private temporary folder; the
// device manager is made (and its program built or loaded) before the first iteration.
#include "app/Paths.h"
#include "app/ServiceConnections.h"
#include "app/Settings.h"
#include "app/UIStateStore.h"
#include "catalog/BrowserModel.h"
#include "catalog/CatalogRepository.h"
#include "gpu/opencl/Program.h"
#include "imaging/IccManager.h"
#include "profiles/CoreAssetsManager.h"
#include "profiles/User.h"
#include "session/DeviceManager.h"
#include "state/EditSettings.h"
#include "tools/profile_tool/ProfileSet.h"
#include "ui/BrowserImagePreview.h"
#include "ui/views/ImageViewer.h"
#include "ui/widgets/StyleSheet.h"

#include "support/TwoCores.h"
#include "support/XvfbServer.h"

#include <QApplication>
#include <QTest>

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <sched.h>
#include <time.h>

namespace {

using namespace lumivant;
namespace fs = std::filesystem;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Processor time of every thread of the process.
double processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

[[noreturn]] void fail(const char* why) {
    std::fprintf(stderr, "%s\n", why);
    std::exit(1);
}

// Two 24-megapixel JPEGs in a folder of their own, each pair once without and once with an edit.
struct Folder {
    fs::path plain;
    fs::path edited;
};

const Folder& startUp() {
    static const Folder folder = [] {
        if (std::getenv("LUMIVANT_BENCH_TWO_CORES") != nullptr) bench::keepToTwoCores();
        auto* server = new test::XvfbServer("1920x1080x24"); // lives until the process ends
        if (!server->running()) fail("Xvfb did not start");
        server->becomeProcessDisplay();
        std::string home = (fs::temp_directory_path() / "lumivant-bench-preview-XXXXXX").string();
        if (::mkdtemp(home.data()) == nullptr) fail("no temporary folder");
        ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        static int argc = 1;
        static char name[] = "bench_ui_fullscreen_preview";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
        loadAppStyleSheet();
        qApp->setStyleSheet(appStyleSheet());
        const fs::path programs = fs::temp_directory_path() / "lumivant-bench-gpu-cache";
        fs::create_directories(programs);
        opencl::set_program_cache_dir(programs.string());
        const std::string profiles = std::make_shared<platform::User>(paths::bundleIdV7(), 14)->userDataFolder();
        if (!tools::installProfileSet(LUMIVANT_FILM_PROFILES_DIR, profiles).ok()) fail("no film profiles");
        connectServices();
        CoreAssetsManager::instance().init();
        if (!DeviceManager::instance().hasSavedDevice()) fail("no OpenCL device");
        DeviceManager::instance().waitForPreparation(); // measured runs do not share the cores with it
        IccManager::instance();
        UIStateStore::instance().ready = true; // no main window: the store publishes anyway

        Folder made{fs::path(home) / "plain", fs::path(home) / "edited"};
        cv::Mat picture(4000, 6000, CV_8UC3);
        cv::randu(picture, cv::Scalar::all(0), cv::Scalar::all(255));
        cv::GaussianBlur(picture, picture, cv::Size(0, 0), 3.0);
        EditSettings edit;
        edit.state = State::defaults();
        edit.state.film.enabled = true;
        const CatalogRepository& catalog = CatalogRepository::instance();
        for (const fs::path& dir : {made.plain, made.edited}) {
            fs::create_directories(dir);
            for (const char* file : {"a.jpg", "b.jpg"}) {
                const std::string path = (dir / file).string();
                cv::imwrite(path, picture);
                if (dir == made.edited) catalog.saveEntryEdit(catalog.getOrCreateEntryId(path), edit);
            }
        }
        return made;
    }();
    return folder;
}

void stepBetweenTwoImages(benchmark::State& state, bool edited) {
    const Folder& folder = startUp();
    UIState& ui = UIStateStore::instance().uiState();
    BrowserModel& model = BrowserModel::instance();
    ui.browser.filmPreview = true;
    ui.browser.directory.current = (edited ? folder.edited : folder.plain).string();
    model.reload();
    model.setSelection({model.visibleItems().front()});
    BrowserImagePreview& preview = BrowserImagePreview::over(nullptr);
    preview.openOn({});
    if (!QTest::qWaitFor([&] { return !preview.isLoading() && !preview.viewer()->image().isNull(); }, 60000)) {
        state.SkipWithError("the first image did not show");
        return;
    }
    bool forward = true;
    double longestGuiMs = 0.0, processMs = 0.0;
    // The GUI thread's longest stretch without returning to its event loop: the key's slot, then
    // each turn of the loop; between turns it sleeps, as an idle event loop would.
    const auto timedOnGui = [&](auto&& work) {
        const auto start = Clock::now();
        work();
        longestGuiMs = std::max(longestGuiMs, msSince(start));
    };
    for (auto _ : state) {
        const double processStart = processCpuMs();
        timedOnGui([&] { forward ? preview.key_Right() : preview.key_Left(); });
        while (preview.isLoading()) {
            timedOnGui([] { QApplication::processEvents(); });
            if (preview.isLoading()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        processMs += processCpuMs() - processStart;
        forward = !forward;
    }
    state.counters["gui_longest_ms"] = longestGuiMs;
    state.counters["process_cpu_ms"] = processMs / static_cast<double>(state.iterations());
    cpu_set_t cores;
    CPU_ZERO(&cores);
    sched_getaffinity(0, sizeof cores, &cores);
    state.counters["cores"] = CPU_COUNT(&cores);
    preview.letGo();
}

void BM_StepToA24MegapixelJpeg(benchmark::State& state) { stepBetweenTwoImages(state, false); }
void BM_StepToA24MegapixelJpegWithItsEdit(benchmark::State& state) { stepBetweenTwoImages(state, true); }

BENCHMARK(BM_StepToA24MegapixelJpeg)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();
BENCHMARK(BM_StepToA24MegapixelJpegWithItsEdit)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();

} // namespace
