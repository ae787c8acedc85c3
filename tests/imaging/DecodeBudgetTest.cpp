// Files whose pixels fit the pixel limit but not the memory the process can have: under an
// address-space limit (a child of this test program), a thumbnail of a 16-bit RGBA PNG or TIFF of
// 8,000 × 8,000 reads reduced row by row and succeeds, while a full read is refused with a
// message naming the size instead of running out of memory.
#include "imaging/DecodeBudget.h"
#include "imaging/RasterRead.h"
#include "imaging/UniLoader.h"

#include "state/EditSettings.h"
#include "support/FreshProcess.h"
#include "support/TestEnvironment.h"
#include "WaitBehindAHolder.h"

#include <opencv2/core.hpp>
#include <png.h>
#include <tiffio.h>

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace lumivant {
namespace {

namespace fs = std::filesystem;

constexpr int kSide = 8000;                       // 64 Mpx: 512 MB of 16-bit RGBA, 192 MB as 8-bit BGR
constexpr std::uint64_t kHeadroom = 300ull << 20; // the address space the child may still map
constexpr const char* kChildFolder = "LUMIVANT_DECODE_BUDGET_CHILD";

// A quiet picture: one grey level in every sample, so the files stay small.
constexpr std::uint16_t kSample = 0x8080;

void writeBombPng(const fs::path& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file.get());
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, kSide, kSide, 16, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::vector<std::uint16_t> row(std::size_t{kSide} * 4, kSample);
    for (int y = 0; y < kSide; ++y) png_write_row(png, reinterpret_cast<png_const_bytep>(row.data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
}

void writeBombTiff(const fs::path& path) {
    std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(TIFFOpen(path.c_str(), "w"), &TIFFClose);
    TIFF* t = tiff.get();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kSide);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, kSide);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 64);
    const std::uint16_t extra = EXTRASAMPLE_ASSOCALPHA;
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    const std::vector<std::uint16_t> row(std::size_t{kSide} * 4, kSample);
    for (int y = 0; y < kSide; ++y) {
        if (TIFFWriteScanline(t, const_cast<std::uint16_t*>(row.data()), static_cast<std::uint32_t>(y), 0) != 1) {
            throw std::runtime_error("cannot write the TIFF fixture");
        }
    }
}

// The child's part: the limit first, then each file as a thumbnail and in full.
void readUnderTheLimit(const fs::path& folder) {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    const rlimit limit{pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) + kHeadroom, RLIM_INFINITY};
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &limit), 0);
    ASSERT_LT(decodeBudgetBytes(), 160ull << 20);
    for (const char* name : {"bomb.png", "bomb.tif"}) {
        SCOPED_TRACE(name);
        const std::string path = (folder / name).string();
        // The thumbnail builder's road: a loader told that a small picture will do.
        EditSettings edit;
        auto loader = UniLoader::create(path, &edit, true, false);
        loader->setPreviewSize(256, 256);
        loader->load();
        loader->decode();
        const cv::Mat thumbnail = loader->image();
        ASSERT_FALSE(thumbnail.empty()) << loader->error().message();
        EXPECT_EQ(thumbnail.size(), cv::Size(kSide / 8, kSide / 8));
        EXPECT_EQ(thumbnail.type(), CV_8UC3);
        EXPECT_EQ(thumbnail.at<cv::Vec3b>(600, 700), cv::Vec3b(128, 128, 128));
        // The editor's and the export's road: the whole image, refused with its size.
        for (const bool keep16Bit : {false, true}) {
            const auto full = readRasterImage(path, false, keep16Bit);
            ASSERT_FALSE(full);
            EXPECT_EQ(full.error().value(), 300);
            EXPECT_NE(full.error().message().find("Image too large to decode: 8000 x 8000 pixels need"),
                      std::string::npos)
                << full.error().message();
            EXPECT_NE(full.error().message().find(path), std::string::npos);
        }
    }
}

TEST(DecodeBudget, LargeFilesGiveThumbnailsAndARefusalUnderAnAddressSpaceLimit) {
    if (const char* folder = std::getenv(kChildFolder)) {
        readUnderTheLimit(folder);
        return;
    }
    const fs::path folder = test::makeTempDir("lumivant-decode-budget");
    writeBombPng(folder / "bomb.png");
    writeBombTiff(folder / "bomb.tif");
    EXPECT_LT(fs::file_size(folder / "bomb.png"), 10u << 20);
    ::setenv(kChildFolder, folder.c_str(), 1);
    const std::string output = (folder / "child.txt").string();
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const int status = std::system(("OPENCV_FOR_THREADS_NUM=1 '" + self +
                                    "' --gtest_filter=DecodeBudget.LargeFilesGiveThumbnailsAndARefusalUnderAnAddressSpaceLimit > '" +
                                    output + "' 2>&1")
                                       .c_str());
    ::unsetenv(kChildFolder);
    std::ifstream childFile(output);
    const std::string childOutput{std::istreambuf_iterator<char>(childFile), std::istreambuf_iterator<char>()};
    EXPECT_EQ(status, 0) << childOutput;
    EXPECT_NE(childOutput.find("[  PASSED  ] 1 test."), std::string::npos) << childOutput;
}

// What the budget counts and how a refusal reads, without a limit of the test's own.
TEST(DecodeBudget, RefusalsNameTheSize) {
    const Error pixels = checkDecodedBytes(30000, 30000, 3, "bomb.jpg");
    EXPECT_EQ(pixels.value(), 300);
    EXPECT_NE(pixels.message().find("30000 x 30000 pixels, the limit is 500000000 pixels: bomb.jpg"), std::string::npos)
        << pixels.message();
    EXPECT_FALSE(checkDecodedBytes(20000, 20000, 0, "fits"));
    const std::uint64_t budget = decodeBudgetBytes();
    ASSERT_GT(budget, 0u);
    EXPECT_FALSE(checkDecodeSize(100, 100, budget, "exactly the budget"));
    const Error over = checkDecodeSize(100, 100, budget + 1, "one byte more");
    EXPECT_EQ(over.value(), 300);
    EXPECT_NE(over.message().find("100 x 100 pixels need"), std::string::npos) << over.message();
}

} // namespace
} // namespace lumivant

namespace lumivant {
namespace {

// Decodes under way hold what they reserved, so the next one is offered only the rest, and get
// it back when they end (a moved reservation gives it back once); a decode that does not fit with
// none under way is refused at once with its size.
TEST(DecodeBudget, ConcurrentDecodesShareOneBudget) {
    DecodeBudget budget([] { return std::uint64_t{1000}; });
    EXPECT_EQ(budget.left(), 500u);
    auto first = budget.reserve(10, 10, 300, "first");
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_EQ(budget.left(), 200u);
    {
        DecodeBudget::Reservation moved = std::move(*first);
        DecodeBudget::Reservation again;
        again = std::move(moved);
        EXPECT_EQ(again.bytes(), 300u);
        EXPECT_EQ(budget.left(), 200u);
    }
    EXPECT_EQ(budget.left(), 500u);
    EXPECT_TRUE(budget.reserve(10, 10, 300, "second"));
    EXPECT_EQ(budget.left(), 500u); // the temporary reservation ended with its statement
    const auto alone = budget.reserve(10, 10, 501, "alone");
    ASSERT_FALSE(alone);
    EXPECT_EQ(alone.error().value(), 300);
    EXPECT_NE(alone.error().message().find("Image too large to decode: 10 x 10 pixels need"), std::string::npos)
        << alone.error().message();
    EXPECT_EQ(budget.left(), 500u) << "a refusal reserves nothing";
}

// A decode that does not fit while large ones hold the budget (a 64 x 48 thumbnail while the
// images of a folder of large files decode) is not refused: it waits for them and goes on as one
// of them ends.
TEST(DecodeBudget, ASmallDecodeWaitsForTheLargeOnesInsteadOfBeingRefused) {
    std::atomic<bool> smallAsking{false};
    std::promise<void> smallAsked;
    DecodeBudget budget([&] {
        if (smallAsking.exchange(false)) smallAsked.set_value();
        return std::uint64_t{16'000'000'000};
    });
    auto first = budget.reserve(30000, 16000, 4'000'000'000, "first.tif");
    auto second = budget.reserve(30000, 16000, 4'000'000'000, "second.tif");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(budget.left(), 0u);

    smallAsking = true;
    auto small = std::async(std::launch::async, [&] { return budget.reserve(64, 48, 64 * 48 * 3, "small.jpg"); });
    smallAsked.get_future().wait(); // it asks while the large ones hold everything
    *first = DecodeBudget::Reservation();
    const auto got = small.get();
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(got->bytes(), 64u * 48 * 3);
}

// A decode that only fits once a holder that never lets go has ended is refused when the budget's
// longest wait has passed, naming what the others hold.
TEST(DecodeBudget, AWaitForAHolderThatNeverLetsGoEndsInARefusal) {
    DecodeBudget budget([] { return std::uint64_t{8'000'000'000}; });
    budget.setLongestWaitForRoom(std::chrono::milliseconds(100));
    auto holder = budget.reserve(30000, 16000, 4'000'000'000, "held.tif");
    ASSERT_TRUE(holder);
    const auto answer = test::answerBehindAHolderThatNeverLetsGo(
        *holder, [&] { return budget.reserve(64, 48, 64 * 48 * 3, "small.jpg"); });
    ASSERT_FALSE(answer) << "took room that was never given back";
    EXPECT_NE(answer.error().message().find("held by other images being decoded"), std::string::npos)
        << answer.error().message();
}

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text << '\n';
}

// What the process can have: the memory available (not the total), and the least that its
// control group and each group above it leave, in cgroup v2 and v1, nested or at the root of a
// namespace.
TEST(DecodeBudget, MemoryIsWhatIsAvailableUnderEveryGroup) {
    EXPECT_EQ(decode_memory::availableIn("MemTotal:       24000000 kB\nMemFree:         1000000 kB\n"
                                         "MemAvailable:    9000000 kB\nBuffers:          100 kB\n"),
              9000000ull * 1024);
    EXPECT_EQ(decode_memory::availableIn("MemTotal: 100 kB\n"), std::numeric_limits<std::uint64_t>::max());

    const fs::path root = test::makeTempDir("lumivant-cgroups");
    // v2: /a limits to 1000 and uses 400; /a/b sets no limit; /a/b/c limits to 2000 and uses 100.
    writeText(root / "v2/memory.current", "5000000");
    writeText(root / "v2/a/memory.max", "1000");
    writeText(root / "v2/a/memory.current", "400");
    writeText(root / "v2/a/b/memory.max", "max");
    writeText(root / "v2/a/b/memory.current", "300");
    writeText(root / "v2/a/b/c/memory.max", "2000");
    writeText(root / "v2/a/b/c/memory.current", "100");
    writeText(root / "v2/own/memory.max", "700");
    writeText(root / "v2/own/memory.current", "200");
    // /own/high throttles at 450 below a limit of 900; /own/high/low sets no limit of its own.
    writeText(root / "v2/own/high/memory.max", "900");
    writeText(root / "v2/own/high/memory.high", "450");
    writeText(root / "v2/own/high/memory.current", "150");
    writeText(root / "v2/own/high/low/memory.high", "max");
    writeText(root / "v2/own/high/low/memory.current", "100");
    // v1: /x limits to 5000 and uses 1000; /x/y has v1's "no limit".
    writeText(root / "v1/memory/x/memory.limit_in_bytes", "5000");
    writeText(root / "v1/memory/x/memory.usage_in_bytes", "1000");
    writeText(root / "v1/memory/x/y/memory.limit_in_bytes", "9223372036854771712");
    writeText(root / "v1/memory/x/y/memory.usage_in_bytes", "900");
    // File pages the kernel reclaims first are not use: v1's /cache uses 4500 of 5000, 3000 of
    // them its tree's inactive file pages (100 its own); v2's /cache the same, 500 more active.
    writeText(root / "v1/memory/cache/memory.limit_in_bytes", "5000");
    writeText(root / "v1/memory/cache/memory.usage_in_bytes", "4500");
    writeText(root / "v1/memory/cache/memory.stat", "cache 3600\ninactive_file 100\ntotal_inactive_file 3000\n");
    writeText(root / "v1/memory/cache/app/memory.limit_in_bytes", "9223372036854771712");
    writeText(root / "v1/memory/cache/app/memory.usage_in_bytes", "4000");
    writeText(root / "v1/memory/cache/app/memory.stat", "total_inactive_file 2900\n");
    writeText(root / "v2/cache/memory.max", "5000");
    writeText(root / "v2/cache/memory.current", "4500");
    writeText(root / "v2/cache/memory.stat", "anon 1000\nfile 3500\nactive_file 500\ninactive_file 3000\n");
    writeText(root / "v2/cachehigh/memory.high", "4000");
    writeText(root / "v2/cachehigh/memory.current", "3900");
    writeText(root / "v2/cachehigh/memory.stat", "active_file 500\ninactive_file 3000\n");
    // Read between two changes, more inactive pages than use: nothing is used.
    writeText(root / "v2/raced/memory.max", "5000");
    writeText(root / "v2/raced/memory.current", "1000");
    writeText(root / "v2/raced/memory.stat", "inactive_file 2000\n");
    // A namespace's own root, limited.
    writeText(root / "ns/memory.max", "800");
    writeText(root / "ns/memory.current", "300");
    struct Case {
        const char* what;
        const char* cgroup;
        const char* mounts;
        std::uint64_t left;
    };
    const Case cases[] = {
        {"v2, nested: the parent's limit counts", "0::/a/b/c\n", "v2", 600},
        {"v2, the group's own limit", "0::/own\n", "v2", 500},
        {"v2, a group without a limit under one with", "0::/a/b\n", "v2", 600},
        {"v2, memory.high below memory.max", "0::/own/high\n", "v2", 300},
        {"v2, nested under a memory.high", "0::/own/high/low\n", "v2", 300},
        {"v2, no group limits", "0::/elsewhere\n", "v2", std::numeric_limits<std::uint64_t>::max()},
        {"v1, nested", "12:pids:/x/y\n5:memory:/x/y\n", "v1", 4000},
        {"v1, memory among other controllers", "5:cpu,memory:/x/y\n", "v1", 4000},
        {"namespace root", "0::/\n", "ns", 500},
        {"v1, inactive file pages", "5:memory:/cache\n", "v1", 3500},
        {"v1, nested under a group holding inactive file pages", "5:memory:/cache/app\n", "v1", 3500},
        {"v2, inactive file pages", "0::/cache\n", "v2", 3500},
        {"v2, inactive file pages under memory.high", "0::/cachehigh\n", "v2", 3100},
        {"v2, more inactive file pages than use", "0::/raced\n", "v2", 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode_memory::controlGroupsLeft(c.cgroup, root / c.mounts), c.left);
    }
    // v1 and v2 side by side (a hybrid system): the lesser.
    writeText(root / "hybrid/a/memory.max", "10000");
    writeText(root / "hybrid/a/memory.current", "1000");
    writeText(root / "hybrid/memory/x/memory.limit_in_bytes", "3000");
    writeText(root / "hybrid/memory/x/memory.usage_in_bytes", "1000");
    EXPECT_EQ(decode_memory::controlGroupsLeft("4:memory:/x\n0::/a\n", root / "hybrid"), 2000u);
    // The process's own figure is within what the system has available.
    std::ifstream meminfo("/proc/meminfo");
    const std::string text{std::istreambuf_iterator<char>(meminfo), std::istreambuf_iterator<char>()};
    EXPECT_LT(memoryTheProcessCanHave(), decode_memory::availableIn(text) * 2);
}

// The system's figures are kept for their age, then read again: a reading per decode costs a
// dozen files, a reading kept for ever misses the memory others take.
TEST(DecodeBudget, AReadingIsKeptForItsAgeThenReadAgain) {
    using namespace std::chrono_literals;
    std::chrono::steady_clock::time_point now{};
    int reads = 0;
    decode_memory::RecentReading reading([&] { return std::uint64_t(++reads) * 100; }, 1000ms, [&] { return now; });
    EXPECT_EQ(reading(), 100u);
    now += 999ms;
    EXPECT_EQ(reading(), 100u);
    EXPECT_EQ(reads, 1);
    now += 1ms;
    EXPECT_EQ(reading(), 200u);
    now += 500ms;
    EXPECT_EQ(reading(), 200u);
    now += 600ms;
    EXPECT_EQ(reading(), 300u);
    EXPECT_EQ(reads, 3);
}

// The address space left is read at every ask, not kept with the system's figures: the mappings a
// decode made a moment ago count for the next one. In a fresh process: the limit is the process's.
TEST(DecodeBudget, TheAddressSpaceLeftIsReadAtEveryAsk) {
    if (!test::inFreshProcess()) return;
    constexpr std::uint64_t kMiB = 1 << 20;
    const auto mapped = [] {
        std::ifstream statm("/proc/self/statm");
        std::uint64_t pages = 0;
        statm >> pages;
        return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    };
    rlimit unchanged{};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &unchanged), 0);
    rlimit lowered = unchanged;
    lowered.rlim_cur = mapped() + 512 * kMiB;
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &lowered), 0);
    const std::uint64_t before = memoryTheProcessCanHave();
    void* taken = ::mmap(nullptr, 256 * kMiB, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    const std::uint64_t after = memoryTheProcessCanHave();
    if (taken != MAP_FAILED) ::munmap(taken, 256 * kMiB);
    ::setrlimit(RLIMIT_AS, &unchanged);
    ASSERT_NE(taken, MAP_FAILED);
    EXPECT_LE(before, 512 * kMiB);
    EXPECT_GE(before, 300 * kMiB);
    EXPECT_LE(after, before - 200 * kMiB) << "the 256 MB just mapped count at once";
}

} // namespace
} // namespace lumivant
