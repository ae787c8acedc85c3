// The memory an image's road reserves (imageRoadBytes) beside the peak it was measured to take, per
// size, sample depth and look, on both roads:
//  - export: lumivant-export run on a generated TIFF in a memory group of its own (cgroup v1 or v2,
//    made below this process's group: run as root), the group's peak usage (what a group's limit
//    is weighed against: the libraries, the driver, its kernel compilers and written pages as well
//    as the image) less that of the same export of a 64 x 64 TIFF (the program without an image,
//    reported as without_image_mb beside kProcessPeakWithoutImages). The input is read through
//    once beforehand, so its pages are the bench's: file pages read once are what a group reclaims
//    before it kills, and the budget does not count them either;
//  - editor: the document renderer as the editor opens an image (the look, a 1920 x 1080 view of
//    the whole image and the whole frame filmed), in a process of its own in a memory group of
//    its own: the group's peak usage during the open (reset before it) less its usage before it,
//    after a 64 x 64 open of the same look built the device's code.
// Counters: estimate_mb, peak_mb and ratio = estimate / peak (and the export's without_image_mb).
// The estimate is wanted at or above each peak (a reservation below it lets a memory group kill
// the program) and within 1.3 x of it (above, it refuses what fits). The figures feed tests/imaging/ImageRoadMemoryTest.cpp.
//
//   bench_session_road_peaks [--benchmark_filter=Export|Editor]
#include "app/Settings.h"
#include "imaging/ImageRoadMemory.h"
#include "processor/RoadLook.h"
#include "session/Renderer.h"
#include "session/RendererListener.h"
#include "state/EditSettings.h"
#include "state/presets/PresetFile.h"

#include "RasterSceneWriter.h"
#include "SessionBenchStartUp.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace lumivant;
namespace fs = std::filesystem;

struct Size {
    int width;
    int height;
    int bits; // of the file; 16 also keeps 16-bit samples (the user's 16-bit preference)
};
const Size kSizes[] = {{4000, 4000, 8}, {6000, 4000, 8}, {8000, 8000, 8}, {12000, 12000, 8}, {8000, 8000, 16}};
// The product's default look with the film on, branded presets (bloom, halation, grain, damage), and
// one at half its "Total impact", whose output blend keeps the image that entered the film.
struct Look {
    const char* name;
    const char* preset; // a branded preset; none for the default
    float impact;       // "Total impact", per cent
};
const Look kLooks[] = {{"default", nullptr, 100.0f},
                       {"cinema-night", "cinema-night", 100.0f},
                       {"instant-memories", "instant-memories", 100.0f},
                       {"found-footage", "found-footage", 100.0f},
                       {"classic-bw", "classic-bw", 100.0f},
                       {"cinema-night-half", "cinema-night", 50.0f}};

constexpr const char* kChildCase = "LUMIVANT_ROAD_PEAK_CASE"; // "<tiff> <width> <height> <16-bit 0/1> <look>"

State lookState(const Look& look) {
    State state = State::defaults();
    state.film.enabled = true;
    if (look.preset != nullptr) {
        const fs::path preset = fs::path(LUMIVANT_BRANDED_PRESETS_DIR) / (std::string(look.preset) + ".lvpreset");
        PresetEntry entry;
        if (!preset_file::read(entry, preset.string())) throw std::runtime_error("cannot read " + preset.string());
        state = entry.state;
    }
    state.output.opacity.value = look.impact;
    return state;
}

// The look as a preset file for lumivant-export (the profile set installed first).
fs::path presetFile(const Look& look) {
    const fs::path path = fs::temp_directory_path() / (std::string("lumivant-bench-road-") + look.name + ".lvpreset");
    if (!preset_file::write(preset_file::fromState(lookState(look)), path.string())) {
        throw std::runtime_error("cannot write " + path.string());
    }
    return path;
}

// A generated TIFF of the size, written once per machine.
std::string sceneTiff(int width, int height, int bits) {
    const fs::path path = fs::temp_directory_path() / ("lumivant-bench-road-" + std::to_string(width) + "x" +
                                                       std::to_string(height) + "-" + std::to_string(bits) + ".tif");
    if (!fs::exists(path) && !fixtures::writeSceneImage(path.string(), width, height, bits)) {
        throw std::runtime_error("cannot write " + path.string());
    }
    return path.string();
}

// The memory group this process is in: cgroup v1's memory hierarchy where it is in one, else v2's.
struct OwnMemoryGroup {
    fs::path folder;
    bool v1 = false;
    const char* usageFile() const { return v1 ? "memory.usage_in_bytes" : "memory.current"; }
    const char* peakFile() const { return v1 ? "memory.max_usage_in_bytes" : "memory.peak"; }
};

OwnMemoryGroup ownMemoryGroup() {
    std::ifstream own("/proc/self/cgroup");
    std::string line, v1, v2;
    while (std::getline(own, line)) {
        if (line.rfind("0::", 0) == 0) v2 = line.substr(3);
        const std::size_t at = line.find(":memory:");
        if (at != std::string::npos) v1 = line.substr(at + 8);
    }
    if (!v1.empty()) return {fs::path("/sys/fs/cgroup/memory") / fs::path(v1).relative_path(), true};
    return {fs::path("/sys/fs/cgroup") / fs::path(v2).relative_path(), false};
}

std::uint64_t numberIn(const fs::path& path) {
    std::ifstream file(path);
    std::uint64_t value = 0;
    file >> value;
    return value;
}

// A memory group of its own below this process's group, removed with it.
class MemoryGroup {
public:
    MemoryGroup() : group_(ownMemoryGroup()) {
        group_.folder /= "lumivant-bench-road-" + std::to_string(::getpid());
        std::error_code failed;
        fs::create_directory(group_.folder, failed);
        if (failed || !fs::exists(group_.folder / group_.peakFile())) {
            throw std::runtime_error("cannot make a memory group at " + group_.folder.string() + " (run as root)");
        }
    }
    ~MemoryGroup() { ::rmdir(group_.folder.c_str()); }
    // `args` run by a shell that first moves itself into the group.
    std::vector<std::string> inside(const std::vector<std::string>& args) const {
        std::vector<std::string> wrapped = {"/bin/sh", "-c", "echo $$ > \"$0\" && exec \"$@\"",
                                            (group_.folder / "cgroup.procs").string()};
        wrapped.insert(wrapped.end(), args.begin(), args.end());
        return wrapped;
    }
    std::uint64_t peak() const { return numberIn(group_.folder / group_.peakFile()); }

private:
    OwnMemoryGroup group_;
};

// How far this process's group's usage rose above its usage at construction: its peak is reset
// then (v1 by writing 0, v2 by writing to the file held open, whose later reads it resets).
class GroupPeakSince {
public:
    GroupPeakSince() : group_(ownMemoryGroup()), before_(numberIn(group_.folder / group_.usageFile())) {
        const fs::path peak = group_.folder / group_.peakFile();
        if (group_.v1) {
            std::ofstream(peak) << "0";
        } else {
            peakFile_ = ::open(peak.c_str(), O_RDWR);
            if (peakFile_ < 0 || ::write(peakFile_, "reset", 5) != 5) {
                throw std::runtime_error("cannot reset " + peak.string() + " (run as root on Linux 6.12 or later)");
            }
        }
    }
    ~GroupPeakSince() {
        if (peakFile_ >= 0) ::close(peakFile_);
    }
    std::uint64_t beyond() const {
        std::uint64_t peak = 0;
        if (group_.v1) {
            peak = numberIn(group_.folder / group_.peakFile());
        } else {
            char text[32] = {};
            if (::pread(peakFile_, text, sizeof text - 1, 0) > 0) peak = std::strtoull(text, nullptr, 10);
        }
        return peak > before_ ? peak - before_ : 0;
    }

private:
    OwnMemoryGroup group_;
    std::uint64_t before_;
    int peakFile_ = -1;
};

// The file's pages read into the page cache by this process.
void readThrough(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<char> block(1 << 20);
    while (file.read(block.data(), static_cast<std::streamsize>(block.size())) || file.gcount() > 0) {
    }
}

// Runs `args` as a child with `extraEnvironment` added and gives its peak resident memory in bytes
// (ru_maxrss) and its standard output; throws when it fails.
std::pair<std::uint64_t, std::string> runChild(const std::vector<std::string>& args,
                                               const std::vector<std::string>& extraEnvironment) {
    std::vector<std::string> environment(extraEnvironment);
    for (char** e = environ; *e != nullptr; ++e)
        environment.emplace_back(*e);
    std::vector<char*> argv, envp;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const fs::path output = fs::temp_directory_path() / ("lumivant-bench-road-" + std::to_string(::getpid()) + ".out");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + args[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    std::ifstream read(output);
    const std::string text{std::istreambuf_iterator<char>(read), std::istreambuf_iterator<char>()};
    fs::remove(output);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(args[0] + " failed (status " + std::to_string(status) + ")");
    }
    return {static_cast<std::uint64_t>(usage.ru_maxrss) * 1024, text};
}

void report(benchmark::State& state, const ImageRoadSize& size, std::uint64_t peak, const Look& look) {
    const std::uint64_t estimate = imageRoadBytes(size);
    state.counters["estimate_mb"] = static_cast<double>(estimate) / 1e6;
    state.counters["peak_mb"] = static_cast<double>(peak) / 1e6;
    state.counters["ratio"] = peak > 0 ? static_cast<double>(estimate) / static_cast<double>(peak) : 0.0;
    state.SetLabel(std::to_string(size.width) + "x" + std::to_string(size.height) + " " +
                   (size.sampleBytes == 2 ? "16-bit" : "8-bit") + " " + look.name);
}

// The user's 16-bit preference in the private home's settings, as the export reads it.
void preferSixteenBits(bool prefer) {
    Settings settings;
    settings.system.prefer16BitProcessing = prefer;
    settings.save();
}

void BM_ExportRoadPeak(benchmark::State& state) {
    bench::startSessionProcess(); // the private home with the profile set
    const Size size = kSizes[state.range(0)];
    const Look& look = kLooks[state.range(1)];
    const bool keeps16 = size.bits == 16;
    preferSixteenBits(keeps16);
    const std::string preset = presetFile(look).string();
    const auto exportPeak = [&](const std::string& tiff) {
        readThrough(tiff);
        const MemoryGroup group;
        runChild(group.inside({LUMIVANT_EXPORT_PROGRAM, "--preset", preset, tiff,
                               (fs::temp_directory_path() / "lumivant-bench-road-out.jpg").string()}),
                 {});
        return group.peak();
    };
    std::uint64_t peak = 0, without = 0;
    for (auto _ : state) {
        without = exportPeak(sceneTiff(64, 64, size.bits));
        const std::uint64_t with = exportPeak(sceneTiff(size.width, size.height, size.bits));
        peak = with > without ? with - without : 0;
    }
    preferSixteenBits(false);
    report(state,
           {static_cast<std::uint64_t>(size.width), static_cast<std::uint64_t>(size.height), keeps16 ? 2 : 1,
            ImageRoad::exportFile, false, processor::road_look(lookState(look))},
           peak, look);
    state.counters["without_image_mb"] = static_cast<double>(without) / 1e6;
}

// Both of the renderer's pictures of the look came.
class Pictures : public RendererListener {
public:
    void onSourcePrepared(Renderer&) override {}
    void onViewportSourceReady(Renderer&) override {}
    void onViewportProcessedReady(Renderer& r) override {
        if (!r.viewportProcessedImage().isNull()) mark(viewport_);
    }
    void onFullSourceReady(Renderer&) override {}
    void onFullProcessedReady(Renderer& r) override {
        if (!r.fullProcessedImage().isNull()) mark(full_);
    }
    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return viewport_ && full_; });
    }

private:
    void mark(bool& seen) {
        const std::lock_guard lock(mutex_);
        seen = true;
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    bool viewport_ = false, full_ = false;
};

Viewport wholeImageIn1080p(cv::Size image) {
    const double scale = std::min(1920.0 / image.width, 1080.0 / image.height);
    Viewport v;
    v.imageSize = {image.width, image.height};
    v.pixelRect = {0, 0, image.width, image.height};
    v.normalizedRect = {0.0f, 0.0f, 1.0f, 1.0f};
    v.displaySize = {std::max(1, static_cast<int>(std::lround(image.width * scale))),
                     std::max(1, static_cast<int>(std::lround(image.height * scale)))};
    v.scale = static_cast<float>(scale);
    return v;
}

void openInRenderer(const std::string& tiff, const State& look, cv::Size size) {
    const auto pictures = std::make_shared<Pictures>();
    EditSettings edit;
    edit.state = look;
    auto renderer = Renderer::Make(tiff, decoder_mode::raster, pictures);
    renderer->setViewport(wholeImageIn1080p(size));
    renderer->setEditSettings(edit);
    pictures->wait();
    const std::string refused = renderer->takeLoadFailure();
    if (!refused.empty()) throw std::runtime_error(refused);
}

// The child's part: the open measured, its peak beyond the process before it on standard output.
void BM_EditorRoadPeakInChild(benchmark::State& state) {
    const char* given = std::getenv(kChildCase);
    if (given == nullptr) {
        state.SkipWithError("run by BM_EditorRoadPeak in a process of its own");
        return;
    }
    std::istringstream fields(given);
    std::string tiff;
    int width = 0, height = 0, lookIndex = 0;
    bool keeps16 = false;
    fields >> tiff >> width >> height >> keeps16 >> lookIndex;
    bench::startSessionProcess();
    Settings::instance().system.prefer16BitProcessing = keeps16;
    const State look = lookState(kLooks[lookIndex]);
    for (auto _ : state) {
        openInRenderer(sceneTiff(64, 64, keeps16 ? 16 : 8), look, {64, 64}); // the device's code built
        const GroupPeakSince group;
        openInRenderer(tiff, look, {width, height});
        std::printf("\npeak-beyond-kib %.0f\n", static_cast<double>(group.beyond()) / 1024);
        std::fflush(stdout);
    }
}
BENCHMARK(BM_EditorRoadPeakInChild)->Iterations(1);

void BM_EditorRoadPeak(benchmark::State& state) {
    const Size size = kSizes[state.range(0)];
    const Look& look = kLooks[state.range(1)];
    const bool keeps16 = size.bits == 16;
    const std::string tiff = sceneTiff(size.width, size.height, size.bits);
    sceneTiff(64, 64, size.bits);
    std::uint64_t peak = 0;
    for (auto _ : state) {
        readThrough(tiff);
        const MemoryGroup group;
        const auto [_peak, output] =
            runChild(group.inside({fs::read_symlink("/proc/self/exe").string(),
                                   "--benchmark_filter=BM_EditorRoadPeakInChild"}),
                     {std::string(kChildCase) + "=" + tiff + " " + std::to_string(size.width) + " " +
                      std::to_string(size.height) + " " + (keeps16 ? "1 " : "0 ") + std::to_string(state.range(1))});
        const std::size_t at = output.find("peak-beyond-kib ");
        if (at == std::string::npos) throw std::runtime_error("the child measured nothing: " + output);
        peak = static_cast<std::uint64_t>(std::stod(output.substr(at + 16))) * 1024;
    }
    report(state,
           {static_cast<std::uint64_t>(size.width), static_cast<std::uint64_t>(size.height), keeps16 ? 2 : 1,
            ImageRoad::editor, false, processor::road_look(lookState(look))},
           peak, look);
}

// Every size with every look, but the second frame of a half-impact look only up to 64 MP (the
// editor's 144 MP one would take 6 GB of the machine).
void everySizeAndLook(benchmark::internal::Benchmark* b) {
    for (int size = 0; size < static_cast<int>(std::size(kSizes)); ++size) {
        for (int look = 0; look < static_cast<int>(std::size(kLooks)); ++look) {
            const bool secondFrame = kLooks[look].impact < 100.0f;
            if (secondFrame && std::int64_t{kSizes[size].width} * kSizes[size].height > 64'000'000) continue;
            b->Args({size, look});
        }
    }
}
BENCHMARK(BM_ExportRoadPeak)->Apply(everySizeAndLook)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_EditorRoadPeak)->Apply(everySizeAndLook)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
