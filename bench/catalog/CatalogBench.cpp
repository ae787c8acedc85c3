// The catalog's costs. Blobs: an unchanged edit save beside the digest of its text (it should
// cost one digest, one stat and one read of the file that shows it whole, no write); storing a
// 6000 x 4000 preview (scale and WebP encode) and loading it beside a plain read of the same file.
// A catalog of 100,000 entries: lookups by path and ratings (targets: under 0.5 ms each), listing a
// 1,000-entry project (under 20 ms), a rating while eight threads load previews (under 100 ms; the
// slowest is reported as max_ms), and ratings, edits and snapshots while another connection holds
// the write lock (under 100 ms each).
#include "catalog/BlobStore.h"
#include "catalog/CatalogIds.h"
#include "catalog/CatalogManager.h"
#include "catalog/CatalogRepository.h"
#include "state/EditSettings.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "support/TempFolder.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

namespace {

namespace fs = std::filesystem;
using lumivant::CatalogRepository;

constexpr int kEntries = 100'000;
constexpr int kProjectEntries = 1'000;

std::string freshFolder() { return (lumivant::bench::freshFolder("lumivant-catalog-bench") / "catalog" / "v1").string(); }

std::string entryPath(int i) {
    return "/Users/someone/Pictures/roll " + std::to_string(i % 300) + "/IMG_" + std::to_string(i) + ".CR3";
}

cv::Mat noise6000x4000() {
    cv::Mat image(4000, 6000, CV_8UC3);
    cv::randu(image, 0, 256);
    cv::GaussianBlur(image, image, cv::Size(0, 0), 3); // photograph-like, not pure noise
    return image;
}

// One catalog of 100,000 entries, a 1,000-entry project and previews on the first 64 entries,
// built once for every benchmark of this file.
struct LargeCatalog {
    std::string folder = freshFolder();
    CatalogRepository catalog{folder};
    std::vector<std::string> ids;
    std::string project;

    LargeCatalog() {
        ids.reserve(kEntries);
        for (int i = 0; i < kEntries; ++i) {
            ids.push_back(catalog.insertEntry(entryPath(i)));
        }
        project = catalog.createProject("Bench");
        catalog.addEntriesToProject(project, std::vector<std::string>(ids.begin(), ids.begin() + kProjectEntries),
                                    false);
        cv::Mat preview;
        cv::resize(noise6000x4000(), preview, cv::Size(2048, 1365), 0, 0, cv::INTER_AREA);
        for (int i = 0; i < 64; ++i) {
            preview.at<cv::Vec3b>(0, 0)[0] = static_cast<unsigned char>(i); // 64 distinct files
            catalog.setEntryPreview(ids[i], preview, 1);
        }
    }
};

LargeCatalog& largeCatalog() {
    static LargeCatalog large;
    return large;
}

void BM_UnchangedEditSave(benchmark::State& state) {
    static const std::string folder = freshFolder();
    static const CatalogRepository catalog(folder);
    static const std::string id = catalog.insertEntry("/p/a.dng");
    EditSettings edit;
    edit.lum_raw.tone.exposure.value = 12;
    catalog.saveEntryEdit(id, edit);
    for (auto _ : state) {
        benchmark::DoNotOptimize(catalog.saveEntryEdit(id, edit));
    }
}

void BM_UnchangedEditBlobWrite(benchmark::State& state) {
    static const std::string folder = freshFolder();
    const lumivant::BlobStore store(folder);
    const std::string text = CatalogRepository::serializeEditSettings(EditSettings{});
    store.writeJson(text);
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.writeJson(text)); // digest and stat
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_EditTextDigestOnly(benchmark::State& state) {
    const std::string text = CatalogRepository::serializeEditSettings(EditSettings{});
    for (auto _ : state) {
        benchmark::DoNotOptimize(lumivant::sha256Hex(text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_StorePreview6000x4000(benchmark::State& state) {
    static const std::string folder = freshFolder();
    static const CatalogRepository catalog(folder);
    static const std::string id = catalog.insertEntry("/p/a.dng");
    const cv::Mat image = noise6000x4000();
    for (auto _ : state) {
        benchmark::DoNotOptimize(catalog.setEntryPreview(id, image, 1)); // scale, encode, digest
    }
}

void BM_LoadPreview2048x1365(benchmark::State& state) {
    static const std::string folder = freshFolder();
    static const CatalogRepository catalog(folder);
    static const std::string id = catalog.insertEntry("/p/a.dng");
    catalog.setEntryPreview(id, noise6000x4000(), 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(catalog.loadEntryPreview(id, 1));
    }
    state.counters["file_kb"] =
        static_cast<double>(
            fs::file_size(catalog.manager().previewStore().previewPath(catalog.getEntry(id)->preview1BlobId))) /
        1024;
}

// The same kind of file read into memory, without the catalog or decoding.
void BM_PlainReadOfAPreviewFile(benchmark::State& state) {
    static const std::string folder = freshFolder();
    static const CatalogRepository catalog(folder);
    static const std::string id = catalog.insertEntry("/p/a.dng");
    catalog.setEntryPreview(id, noise6000x4000(), 1);
    const std::string path = catalog.manager().previewStore().previewPath(catalog.getEntry(id)->preview1BlobId);
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        benchmark::DoNotOptimize(bytes.data());
    }
}

void BM_FindEntryByPathOf100k(benchmark::State& state) {
    LargeCatalog& large = largeCatalog();
    std::mt19937 random(1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(large.catalog.findEntryByPath(entryPath(static_cast<int>(random() % kEntries))));
    }
}

void BM_SetRatingOf100k(benchmark::State& state) {
    LargeCatalog& large = largeCatalog();
    std::mt19937 random(2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            large.catalog.setRating(large.ids[random() % kEntries], static_cast<int>(random() % 6)));
    }
}

void BM_ListProjectEntries1000Of100k(benchmark::State& state) {
    LargeCatalog& large = largeCatalog();
    for (auto _ : state) {
        const auto items = large.catalog.listProjectEntries(large.project);
        if (items.size() != kProjectEntries) {
            state.SkipWithError("wrong number of project entries");
        }
        benchmark::DoNotOptimize(items.data());
    }
}

// Ratings at a user's pace while the argument's number of threads load previews; the slowest
// rating and the 99th percentile are reported beside the mean (the argument 0 shows what the
// database alone costs, checkpoints of its log included).
void BM_SetRatingWhileThreadsLoadPreviews(benchmark::State& state) {
    LargeCatalog& large = largeCatalog();
    std::atomic<bool> running = true;
    std::atomic<long> loads = 0;
    std::vector<std::thread> loaders;
    for (int t = 0; t < state.range(0); ++t) {
        loaders.emplace_back([&, t] {
            for (int i = t; running; i = (i + 1) % 64) {
                if (large.catalog.loadEntryPreview(large.ids[i], 1)) {
                    ++loads;
                }
            }
        });
    }
    std::mt19937 random(3);
    std::vector<double> millis;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(
            large.catalog.setRating(large.ids[random() % kEntries], static_cast<int>(random() % 6)));
        millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        state.ResumeTiming();
    }
    running = false;
    for (auto& loader : loaders) {
        loader.join();
    }
    std::sort(millis.begin(), millis.end());
    state.counters["max_ms"] = millis.back();
    state.counters["p99_ms"] = millis[millis.size() * 99 / 100];
    state.counters["preview_loads"] = static_cast<double>(loads.load());
}

// A rating, an edit and a snapshot made while another connection holds the database's write lock:
// each call's time on the calling thread (target: under 100 ms; the slowest is max_ms), then how
// long the kept changes take to be stored once the lock is released (stored_ms).
void BM_ChangesWhileAnotherConnectionHoldsTheLock(benchmark::State& state) {
    const std::string folder = freshFolder();
    const CatalogRepository catalog(folder);
    std::vector<std::string> ids;
    for (int i = 0; i < 50; ++i) {
        ids.push_back(catalog.insertEntry("/p/" + std::to_string(i) + ".jpg"));
    }
    SQLite::Database other(folder + "/catalog.db", SQLite::OPEN_READWRITE);
    other.exec("BEGIN EXCLUSIVE");
    std::vector<double> millis;
    int round = 0;
    for (auto _ : state) {
        const std::string& id = ids[static_cast<std::size_t>(round % 50)];
        EditSettings edit;
        edit.lum_raw.tone.exposure.value = round;
        const auto start = std::chrono::steady_clock::now();
        switch (round++ % 3) {
        case 0: benchmark::DoNotOptimize(catalog.setRating(id, round % 6)); break;
        case 1: benchmark::DoNotOptimize(catalog.saveEntryEdit(id, edit)); break;
        default: benchmark::DoNotOptimize(catalog.createSnapshot(id, std::to_string(round) + " snapshot", edit)); break;
        }
        millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    const std::size_t kept = catalog.pendingWrites();
    const auto released = std::chrono::steady_clock::now();
    other.exec("ROLLBACK");
    if (!catalog.waitForPendingWrites(std::chrono::seconds(60)) || kept == 0) {
        state.SkipWithError("the changes were not kept and stored");
    }
    std::sort(millis.begin(), millis.end());
    state.counters["max_ms"] = millis.back();
    state.counters["kept"] = static_cast<double>(kept);
    state.counters["stored_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - released).count();
}

} // namespace

BENCHMARK(BM_ChangesWhileAnotherConnectionHoldsTheLock)->Unit(benchmark::kMillisecond)->Iterations(300)->UseRealTime();
BENCHMARK(BM_UnchangedEditSave)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnchangedEditBlobWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditTextDigestOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StorePreview6000x4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPreview2048x1365)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadOfAPreviewFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindEntryByPathOf100k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetRatingOf100k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListProjectEntries1000Of100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetRatingWhileThreadsLoadPreviews)
    ->Arg(0)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1000)
    ->UseRealTime();
