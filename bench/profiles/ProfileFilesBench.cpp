// What the film profiles cost a first start: the set installed into a fresh user folder (the
// updater's work, "Update now"), a profile file parsed with its key (the first load of a profile in
// a fresh folder, through the XMP toolkit) and the same file read back from its cache files.
#include "profiles/MLutXmpFile.h"
#include "profiles/PayloadCodec.h"
#include "tools/profile_tool/ProfileSet.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path kSet = LUMIVANT_FILM_PROFILES_DIR;
const std::string kProfile = (kSet / "film" / "adox-color-implosion-100.xmp").string();

fs::path freshFolder(const std::string& name) {
    std::string pattern = (fs::temp_directory_path() / ("bench-profiles-" + name + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

void BM_ProfileSetInstall(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path folder = freshFolder("install");
        state.ResumeTiming();
        const lumivant::Error error = lumivant::tools::installProfileSet(kSet, folder.string());
        state.PauseTiming();
        if (!error.ok()) state.SkipWithError(error.message().c_str());
        fs::remove_all(folder);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ProfileSetInstall)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProfileFileParse(benchmark::State& state) {
    const lumivant::ByteVector key = lumivant::profilePayloadKey();
    for (auto _ : state) {
        auto file = lumivant::MLutXmpFile::open(kProfile, key, "", false);
        if (!file) state.SkipWithError(file.error().message().c_str());
        benchmark::DoNotOptimize(file);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(kProfile)));
}
BENCHMARK(BM_ProfileFileParse)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProfileFileFromCache(benchmark::State& state) {
    const lumivant::ByteVector key = lumivant::profilePayloadKey();
    const fs::path cache = freshFolder("cache");
    if (!lumivant::MLutXmpFile::open(kProfile, key, cache.string(), false)) state.SkipWithError("no cache written");
    for (auto _ : state) {
        auto file = lumivant::MLutXmpFile::open(kProfile, key, cache.string(), false);
        if (!file) state.SkipWithError(file.error().message().c_str());
        benchmark::DoNotOptimize(file);
    }
    fs::remove_all(cache);
}
BENCHMARK(BM_ProfileFileFromCache)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
