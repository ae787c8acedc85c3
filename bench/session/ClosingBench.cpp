// Closing the editor with five 24-megapixel raw documents open, the current one edited: the
// GUI thread's time inside closeSession(true) (the target is at most 200 ms: decoding and
// encoding the previews stay on their own threads), and beside it the time until every preview
// is stored.
#include "app/SessionServiceLinks.h"
#include "catalog/CatalogRepository.h"
#include "session/EditorSession.h"
#include "session/Renderer.h"
#include "session/SessionServices.h"
#include "state/EditSettings.h"

#include "DngWriter.h"
#include "SessionBenchStartUp.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace lumivant;
using Clock = std::chrono::steady_clock;
using bench::pumpUntil;
namespace fs = std::filesystem;

// The benchmark's label spells this number out as "5 x", so the two change together.
constexpr int kDocuments = 5;

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Five copies of one 24 MP DNG, each its own catalog entry.
std::vector<std::string> raw24MpFiles() {
    const fs::path folder = fs::temp_directory_path() / "lumivant-bench-closing";
    fs::create_directories(folder);
    const std::string first = (folder / "raw-0.dng").string();
    // A raw-0.dng left by an earlier run is used as it is: a new width or height here takes effect
    // only once that file is deleted.
    if (!fs::exists(first) && !fixtures::writeBayerDng(first, {.width = 6000, .height = 4000})) {
        throw std::runtime_error("no DNG");
    }
    std::vector<std::string> files{first};
    for (int i = 1; i < kDocuments; ++i) {
        const fs::path copy = folder / ("raw-" + std::to_string(i) + ".dng");
        // The copies outlive a run too; without overwrite_existing the second run would throw
        // here.
        fs::copy_file(first, copy, fs::copy_options::overwrite_existing);
        files.push_back(copy.string());
    }
    return files;
}

void startApplication() {
    bench::startSessionApplication("bench_session_closing");
    SessionServices::install(
        sessionServicesOver([]() -> const CatalogRepository& { return CatalogRepository::instance(); }));
}

void BM_CloseFive24MpRawDocuments(benchmark::State& state) {
    startApplication();
    EditorSession& session = EditorSession::instance();
    const std::vector<std::string> files = raw24MpFiles();
    double closeMs = 0, previewsMs = 0;
    for (auto _ : state) {
        session.openImages(files, "");
        // Starts from the document's own bloom settings, so that impact is the only value the edit
        // changes.
        states::Bloom bloom = session.currentDocument()->editSettings.state.bloom_options;
        bloom.impact.value = 42.0f;
        session.setBloom(bloom, true, false);
        // The edit's render jobs finish before the clock starts, so they don't compete with the
        // close being timed.
        pumpUntil([&] { return session.currentDocument()->renderer->isIdle(); });

        const auto start = Clock::now();
        session.closeSession(true);
        // Taken before the wait below, which keeps the background work out of the GUI time.
        const auto closed = Clock::now();
        if (!session.waitForBackgroundWork(std::chrono::minutes(5))) throw std::runtime_error("previews hang");
        closeMs = msBetween(start, closed);
        previewsMs = msBetween(start, Clock::now());
        // Manual time is in seconds: a close of 150 ms is reported as 0.15. The previews' time
        // goes only into its counter.
        state.SetIterationTime(closeMs / 1000.0);
    }
    state.counters["gui_ms"] = closeMs;
    state.counters["previews_stored_ms"] = previewsMs;
    // getenv gives null when the variable is unset, and a null pointer must not be appended to a
    // std::string.
    const char* threads = std::getenv("POCL_MAX_PTHREAD_COUNT");
    state.SetLabel(std::string("5 x 24 MP DNG, PoCL threads: ") + (threads ? threads : "all"));
}
// The counters keep the last pass's values, not a mean, which suits a single iteration.
BENCHMARK(BM_CloseFive24MpRawDocuments)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
