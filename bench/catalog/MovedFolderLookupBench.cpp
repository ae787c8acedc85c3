// The first listing of a folder the catalog has not met, in a catalog of 100,000 entries of card
// dumps: 100 folders of the same 1,000 camera names (DSC_0001.JPG …), 90 of them still on the disk
// and 10 gone, each file with its trace. The new folder holds 1,000 files of those names, so the
// listing looks for a gone folder it may be; none of them is it.
#include "catalog/BrowserListing.h"
#include "catalog/CatalogRepository.h"

#include "support/TempFolder.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace lumivant;

constexpr int kDumps = 100;
constexpr int kFilesPerDump = 1'000;
constexpr int kGoneDumps = 10;

std::string cameraName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "DSC_%04d.JPG", i + 1);
    return name;
}

struct CardDumpCatalog {
    CardDumpCatalog() {
        const fs::path dumps = root / "dumps";
        {
            SQLite::Database db((catalogFolder / "catalog.db").string(), SQLite::OPEN_READWRITE);
            SQLite::Transaction transaction(db);
            SQLite::Statement entry(db, "INSERT INTO entries (id, path, filename, directory, file_size, file_modified_at) "
                                        "VALUES (?, ?, ?, ?, ?, ?)");
            SQLite::Statement trace(db, "INSERT INTO file_traces (entry_id, file_size, file_modified_at, device, inode) "
                                        "VALUES (?, ?, ?, ?, ?)");
            for (int d = 0; d < kDumps; ++d) {
                const fs::path dump = dumps / ("dump " + std::to_string(d));
                if (d >= kGoneDumps) fs::create_directories(dump);
                for (int f = 0; f < kFilesPerDump; ++f) {
                    const std::string id = std::to_string(d) + ":" + std::to_string(f);
                    const std::string path = (dump / cameraName(f)).string();
                    entry.bind(1, id);
                    entry.bind(2, path);
                    entry.bind(3, cameraName(f));
                    entry.bind(4, dump.string());
                    entry.bind(5, static_cast<std::int64_t>(5'000'000 + d * kFilesPerDump + f));
                    entry.bind(6, static_cast<std::int64_t>(13'400'000'000));
                    entry.exec();
                    entry.reset();
                    trace.bind(1, id);
                    trace.bind(2, static_cast<std::int64_t>(5'000'000 + d * kFilesPerDump + f));
                    trace.bind(3, static_cast<std::int64_t>(13'400'000'000));
                    trace.bind(4, static_cast<std::int64_t>(2049));
                    trace.bind(5, static_cast<std::int64_t>(1'000'000 + d * kFilesPerDump + f));
                    trace.exec();
                    trace.reset();
                }
            }
            transaction.commit();
        }
        fs::create_directories(newFolder);
        for (int f = 0; f < kFilesPerDump; ++f) {
            std::ofstream(newFolder / cameraName(f)) << "image " << f;
        }
    }
    bench::OwnedFolder owned{"lumivant-lookup-bench"};
    fs::path root = owned.path();
    fs::path catalogFolder = root / "catalog";
    CatalogRepository catalog{catalogFolder.string()}; // made before the rows: its schema, its indexes
    fs::path newFolder = root / "new card";
};

void BM_FirstListingOfANewCardDump_1000_In100000(benchmark::State& state) {
    static CardDumpCatalog world;
    BrowserQuery query;
    query.mode = BrowserMode::folder;
    query.folder = world.newFolder.string();
    std::size_t listed = 0;
    for (auto _ : state) {
        const BrowserListing listing = listBrowserItems(query, world.catalog);
        listed = listing.files.size();
        benchmark::DoNotOptimize(listing.alikeFrom.data());
    }
    state.counters["listed"] = static_cast<double>(listed);
}
BENCHMARK(BM_FirstListingOfANewCardDump_1000_In100000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
