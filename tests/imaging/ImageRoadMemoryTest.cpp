// The memory an image's road takes: a pure function of its size and look checked against the peaks
// measured, and the one budget of the process that reserves it, counts what is reserved but not yet
// resident, lets an image that does not fit wait for the others, and gives it back.
#include "imaging/ImageRoadMemory.h"

#include "imaging/DecodeBudget.h"
#include "imaging/RawDecodeMemory.h"
#include "support/TestEnvironment.h"
#include "WaitBehindAHolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace lumivant {
namespace {

constexpr std::uint64_t kMB = 1'000'000;
constexpr std::uint64_t kGB = 1'000'000'000;

// The looks measured: the film's defaults, and branded presets with their film's parts (Cinema
// Night: bloom, halation and grain; Instant Memories: bloom and grain; Found Footage and Classic
// B&W: grain); at half "Total impact", the output blend keeps the unprocessed frame.
constexpr RoadLook kDefault{};
constexpr RoadLook kCinemaNight{.grain = true, .bloom = true, .halation = true};
constexpr RoadLook kInstantMemories{.grain = true, .bloom = true};
constexpr RoadLook kGrainOnly{.grain = true};
constexpr RoadLook kHalfImpact{.keepsUnprocessed = true, .grain = true, .bloom = true, .halation = true};

// What each road reserves lies at or above the peak measured for it (below, a memory group kills
// the program) and within 1.3 times of it (above, it refuses images that fit): peaks beyond the
// process's own of generated TIFFs, measured by bench/session/RoadPeaksBench.cpp (lumivant-export
// for the export, the document renderer with a 1080p view for the editor, each in a memory group
// of its own: the group's peak usage).
TEST(ImageRoadMemory, TheRoadsBytesFollowThePeaksMeasured) {
    struct Case {
        const char* what;
        ImageRoadSize size;
        std::uint64_t peak;
    };
    constexpr auto exported = ImageRoad::exportFile;
    constexpr auto edited = ImageRoad::editor;
    const Case cases[] = {
        {"16 MP exported", {4000, 4000, 1, exported, false, kDefault}, 286 * kMB},
        {"16 MP exported, Cinema Night", {4000, 4000, 1, exported, false, kCinemaNight}, 437 * kMB},
        {"16 MP exported, Instant Memories", {4000, 4000, 1, exported, false, kInstantMemories}, 366 * kMB},
        {"16 MP exported, Found Footage", {4000, 4000, 1, exported, false, kGrainOnly}, 358 * kMB},
        {"16 MP exported, Classic B&W", {4000, 4000, 1, exported, false, kGrainOnly}, 352 * kMB},
        {"16 MP exported, Cinema Night at half impact", {4000, 4000, 1, exported, false, kHalfImpact}, 714 * kMB},
        {"24 MP exported", {6000, 4000, 1, exported, false, kDefault}, 465 * kMB},
        {"24 MP exported, Cinema Night", {6000, 4000, 1, exported, false, kCinemaNight}, 713 * kMB},
        {"24 MP exported, Instant Memories", {6000, 4000, 1, exported, false, kInstantMemories}, 598 * kMB},
        {"24 MP exported, Found Footage", {6000, 4000, 1, exported, false, kGrainOnly}, 528 * kMB},
        {"24 MP exported, Classic B&W", {6000, 4000, 1, exported, false, kGrainOnly}, 539 * kMB},
        {"24 MP exported, Cinema Night at half impact", {6000, 4000, 1, exported, false, kHalfImpact}, 1091 * kMB},
        {"64 MP exported", {8000, 8000, 1, exported, false, kDefault}, 1226 * kMB},
        {"64 MP exported, Cinema Night", {8000, 8000, 1, exported, false, kCinemaNight}, 1382 * kMB},
        {"64 MP exported, Instant Memories", {8000, 8000, 1, exported, false, kInstantMemories}, 1307 * kMB},
        {"64 MP exported, Found Footage", {8000, 8000, 1, exported, false, kGrainOnly}, 1280 * kMB},
        {"64 MP exported, Classic B&W", {8000, 8000, 1, exported, false, kGrainOnly}, 1300 * kMB},
        {"64 MP exported, Cinema Night at half impact", {8000, 8000, 1, exported, false, kHalfImpact}, 2401 * kMB},
        {"144 MP exported", {12000, 12000, 1, exported, false, kDefault}, 2749 * kMB},
        {"144 MP exported, Cinema Night", {12000, 12000, 1, exported, false, kCinemaNight}, 2907 * kMB},
        {"144 MP exported, Instant Memories", {12000, 12000, 1, exported, false, kInstantMemories}, 2839 * kMB},
        {"144 MP exported, Found Footage", {12000, 12000, 1, exported, false, kGrainOnly}, 2798 * kMB},
        {"144 MP exported, Classic B&W", {12000, 12000, 1, exported, false, kGrainOnly}, 2833 * kMB},
        {"64 MP of 16 bits exported", {8000, 8000, 2, exported, false, kDefault}, 1620 * kMB},
        {"64 MP of 16 bits exported, Cinema Night", {8000, 8000, 2, exported, false, kCinemaNight}, 1640 * kMB},
        {"64 MP of 16 bits exported, Instant Memories", {8000, 8000, 2, exported, false, kInstantMemories}, 1629 * kMB},
        {"64 MP of 16 bits exported, Found Footage", {8000, 8000, 2, exported, false, kGrainOnly}, 1614 * kMB},
        {"64 MP of 16 bits exported, Classic B&W", {8000, 8000, 2, exported, false, kGrainOnly}, 1611 * kMB},
        {"64 MP of 16 bits exported, Cinema Night at half impact",
         {8000, 8000, 2, exported, false, kHalfImpact},
         2667 * kMB},
        {"16 MP in the editor", {4000, 4000, 1, edited, false, kDefault}, 471 * kMB},
        {"16 MP in the editor, Cinema Night", {4000, 4000, 1, edited, false, kCinemaNight}, 601 * kMB},
        {"16 MP in the editor, Instant Memories", {4000, 4000, 1, edited, false, kInstantMemories}, 521 * kMB},
        {"16 MP in the editor, Found Footage", {4000, 4000, 1, edited, false, kGrainOnly}, 487 * kMB},
        {"16 MP in the editor, Classic B&W", {4000, 4000, 1, edited, false, kGrainOnly}, 480 * kMB},
        {"16 MP in the editor, Cinema Night at half impact", {4000, 4000, 1, edited, false, kHalfImpact}, 842 * kMB},
        {"24 MP in the editor", {6000, 4000, 1, edited, false, kDefault}, 686 * kMB},
        {"24 MP in the editor, Cinema Night", {6000, 4000, 1, edited, false, kCinemaNight}, 895 * kMB},
        {"24 MP in the editor, Instant Memories", {6000, 4000, 1, edited, false, kInstantMemories}, 775 * kMB},
        {"24 MP in the editor, Found Footage", {6000, 4000, 1, edited, false, kGrainOnly}, 673 * kMB},
        {"24 MP in the editor, Classic B&W", {6000, 4000, 1, edited, false, kGrainOnly}, 689 * kMB},
        {"24 MP in the editor, Cinema Night at half impact", {6000, 4000, 1, edited, false, kHalfImpact}, 1275 * kMB},
        {"64 MP in the editor", {8000, 8000, 1, edited, false, kDefault}, 1665 * kMB},
        {"64 MP in the editor, Cinema Night", {8000, 8000, 1, edited, false, kCinemaNight}, 1665 * kMB},
        {"64 MP in the editor, Instant Memories", {8000, 8000, 1, edited, false, kInstantMemories}, 1662 * kMB},
        {"64 MP in the editor, Found Footage", {8000, 8000, 1, edited, false, kGrainOnly}, 1650 * kMB},
        {"64 MP in the editor, Classic B&W", {8000, 8000, 1, edited, false, kGrainOnly}, 1656 * kMB},
        {"64 MP in the editor, Cinema Night at half impact", {8000, 8000, 1, edited, false, kHalfImpact}, 2694 * kMB},
        {"144 MP in the editor", {12000, 12000, 1, edited, false, kDefault}, 3659 * kMB},
        {"144 MP in the editor, Cinema Night", {12000, 12000, 1, edited, false, kCinemaNight}, 3647 * kMB},
        {"144 MP in the editor, Instant Memories", {12000, 12000, 1, edited, false, kInstantMemories}, 3669 * kMB},
        {"144 MP in the editor, Found Footage", {12000, 12000, 1, edited, false, kGrainOnly}, 3639 * kMB},
        {"144 MP in the editor, Classic B&W", {12000, 12000, 1, edited, false, kGrainOnly}, 3620 * kMB},
        {"64 MP of 16 bits in the editor", {8000, 8000, 2, edited, false, kDefault}, 1859 * kMB},
        {"64 MP of 16 bits in the editor, Cinema Night", {8000, 8000, 2, edited, false, kCinemaNight}, 1860 * kMB},
        {"64 MP of 16 bits in the editor, Instant Memories",
         {8000, 8000, 2, edited, false, kInstantMemories},
         1874 * kMB},
        {"64 MP of 16 bits in the editor, Found Footage", {8000, 8000, 2, edited, false, kGrainOnly}, 1849 * kMB},
        {"64 MP of 16 bits in the editor, Classic B&W", {8000, 8000, 2, edited, false, kGrainOnly}, 1854 * kMB},
        {"64 MP of 16 bits in the editor, Cinema Night at half impact",
         {8000, 8000, 2, edited, false, kHalfImpact},
         2891 * kMB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double ratio = static_cast<double>(imageRoadBytes(c.size)) / static_cast<double>(c.peak);
        EXPECT_GE(ratio, 1.0);
        EXPECT_LE(ratio, 1.3);
    }
    // A camera raw file's sensor data, kept while it is open, on either road.
    for (const ImageRoad road : {ImageRoad::editor, ImageRoad::exportFile}) {
        EXPECT_GE(imageRoadBytes({6000, 4000, 2, road, true}), imageRoadBytes({6000, 4000, 2, road, false}) + 48 * kMB);
    }
    // In the editor a raw file's full decode runs while its quick picture is shown and filmed: the
    // raw library's processing of the whole image (a 190 MB memory image for 24 MP) lives beside it.
    for (const int sampleBytes : {1, 2}) {
        const RawLayout raw{6000, 4000, 6000, 4000, true, true};
        EXPECT_EQ(imageRoadBytes({6000, 4000, sampleBytes, ImageRoad::editor, true}) -
                      imageRoadBytes({6000, 4000, sampleBytes, ImageRoad::editor, false}),
                  6000ull * 4000 * 2 + rawProcessBytes(raw, {false, sampleBytes, 1}))
            << sampleBytes << " bytes a sample";
    }
    // Bloom's and halation's reduced textures widen with a wider frame, not a taller one.
    EXPECT_GT(
        imageRoadBytes({8000, 2000, 1, exported, false, kCinemaNight}) - imageRoadBytes({8000, 2000, 1, exported}),
        imageRoadBytes({2000, 8000, 1, exported, false, kCinemaNight}) - imageRoadBytes({2000, 8000, 1, exported}));
}

// Images reserve from what the process can still be given; a reservation not yet resident is
// taken from it, one already resident is in the process's use and not counted twice; one that
// does not fit with no other image held is refused at once with its size, what it needs and what
// is left, and reserves nothing; a reservation follows its image's look, and given back (a
// document closed) lets the next image in.
TEST(ImageRoadMemory, ImagesReserveWhatIsLeftAndGiveItBack) {
    std::uint64_t canHave = 3 * kGB;
    std::uint64_t resident = 300 * kMB; // the program without images
    ImageMemoryBudget budget([&] { return canHave; }, [&] { return resident; });
    const ImageRoadSize photo{6000, 4000, 1, ImageRoad::editor};
    const std::uint64_t one = imageRoadBytes(photo);

    auto first = budget.reserve(photo, "first.tif");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bytes(), one);
    EXPECT_EQ(budget.left(), canHave - one) << "reserved, not yet resident";
    resident += one / 2;
    EXPECT_EQ(budget.left(), canHave - one / 2) << "half of it resident";
    canHave -= one; // the system reports the image's memory as used
    resident = 300 * kMB + one;
    EXPECT_EQ(budget.left(), canHave) << "resident: counted once";

    // Its look keeps the unprocessed frame now: the reservation grows with it, and shrinks back.
    ImageRoadSize halfImpact = photo;
    halfImpact.look = kHalfImpact;
    budget.resize(*first, imageRoadBytes(halfImpact));
    EXPECT_EQ(budget.reserved(), imageRoadBytes(halfImpact));
    budget.resize(*first, one);
    EXPECT_EQ(budget.reserved(), one);

    std::vector<ImageMemoryBudget::Reservation> held;
    while (budget.left() >= one) {
        auto next = budget.reserve(photo, "next.tif");
        ASSERT_TRUE(next) << next.error().message();
        held.push_back(std::move(*next));
        ASSERT_LT(held.size(), 10u);
    }
    EXPECT_FALSE(held.empty());
    const ImageRoadSize huge{30000, 16000, 1, ImageRoad::editor};
    held.clear();
    first = ImageMemoryBudget::Reservation();
    EXPECT_EQ(budget.reserved(), 0u);
    const auto refused = budget.reserve(huge, "huge.tif");
    ASSERT_FALSE(refused);
    const std::string message = refused.error().message();
    EXPECT_NE(message.find("Not enough memory for this image: 30000 x 16000"), std::string::npos) << message;
    EXPECT_NE(message.find("huge.tif"), std::string::npos) << message;
    EXPECT_EQ(budget.reserved(), 0u) << "a refusal reserves nothing";
    EXPECT_TRUE(budget.reserve(photo, "again.tif"));
    EXPECT_EQ(budget.reserved(), 0u) << "the reservation ends with its holder";
}

// An image that does not fit while large ones hold the budget (a 64 x 48 one after a folder of
// large files) is not refused: it waits for them, and goes on as one gives its memory back.
TEST(ImageRoadMemory, ASmallImageWaitsForTheLargeOnesInsteadOfBeingRefused) {
    const ImageRoadSize large{12000, 12000, 1, ImageRoad::editor};
    std::atomic<bool> smallAsking{false};
    std::promise<void> smallAsked;
    ImageMemoryBudget budget(
        [&] {
            if (smallAsking.exchange(false)) smallAsked.set_value();
            return 2 * imageRoadBytes(large);
        },
        [] { return std::uint64_t{0}; }); // nothing resident yet: all of it is still to be taken
    auto first = budget.reserve(large, "first.tif");
    auto second = budget.reserve(large, "second.tif");
    ASSERT_TRUE(first && second);
    ASSERT_LT(budget.left(), imageRoadBytes({64, 48, 1, ImageRoad::editor}));

    smallAsking = true;
    auto small = std::async(std::launch::async, [&] {
        return budget.reserve({64, 48, 1, ImageRoad::editor}, "small.jpg");
    });
    smallAsked.get_future().wait(); // it asks while the large ones hold everything
    *first = ImageMemoryBudget::Reservation();
    const auto got = small.get();
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(got->bytes(), imageRoadBytes({64, 48, 1, ImageRoad::editor}));
}

// What one more image may take: what the process can still be given, less what it has still to
// take on its way to its peak (its own peak without images, then the images reserved on top).
TEST(ImageRoadMemory, RoomLeftCountsWhatTheProcessHasStillToTake) {
    struct Case {
        const char* what;
        ImageRoomFigures figures; // canHave, resident, withoutImages, ownPeak, reserved
        std::uint64_t left;
    };
    const Case cases[] = {
        {"past its own peak, nothing reserved", {1000 * kMB, 300 * kMB, 300 * kMB, 200 * kMB, 0}, 1000 * kMB},
        {"starting: its own peak still to come", {1000 * kMB, 50 * kMB, 50 * kMB, 200 * kMB, 0}, 850 * kMB},
        {"starting, an image reserved on top", {1000 * kMB, 50 * kMB, 50 * kMB, 200 * kMB, 400 * kMB}, 450 * kMB},
        {"half of the image taken", {800 * kMB, 500 * kMB, 300 * kMB, 200 * kMB, 400 * kMB}, 600 * kMB},
        {"all of the image taken", {600 * kMB, 700 * kMB, 300 * kMB, 200 * kMB, 400 * kMB}, 600 * kMB},
        {"grown past what it reserved", {500 * kMB, 900 * kMB, 300 * kMB, 200 * kMB, 400 * kMB}, 500 * kMB},
        {"less to be given than still to come", {100 * kMB, 50 * kMB, 50 * kMB, 200 * kMB, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(imageRoomLeft(c.figures), c.left);
    }
}

// The process's groups for memoryTheProcessCanHave, given back to the real ones at the end.
class FakeControlGroup {
public:
    // A cgroup v2 group that allows `limit` and uses `usage`, the process's own.
    FakeControlGroup(std::uint64_t limit, std::uint64_t usage) : root_(test::makeTempDir("lumivant-road-group")) {
        write(root_ / "self-cgroup", "0::/export");
        write(root_ / "mounts/export/memory.max", std::to_string(limit));
        write(root_ / "mounts/export/memory.current", std::to_string(usage));
        write(root_ / "mounts/export/memory.stat", "anon " + std::to_string(usage) + "\ninactive_file 0");
        decode_memory::setControlGroupFiles({root_ / "self-cgroup", root_ / "mounts"});
    }
    ~FakeControlGroup() {
        decode_memory::setControlGroupFiles({});
        std::filesystem::remove_all(root_);
    }

private:
    static void write(const std::filesystem::path& path, const std::string& text) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text << '\n';
    }
    std::filesystem::path root_;
};

// The export reserves its image while it starts: its group's limit less what the group uses, less
// what the process will still take without an image (the driver, the libraries), must hold it.
// An 8000 x 8000 Cinema Night export, 40 MB in use: refused in a group of 1450 MiB, where the
// program's own peak and the image's would pass the limit, and let through in one of 1750 MiB.
TEST(ImageRoadMemory, TheExportWeighsItsImageAgainstItsGroupAndItsOwnPeak) {
    constexpr std::uint64_t kMiB = 1024 * 1024;
    const ImageRoadSize image{8000, 8000, 1, ImageRoad::exportFile, false, kCinemaNight};
    const auto residentAtStart = [] { return 40 * kMB; };
    {
        const FakeControlGroup group(1450 * kMiB, 40 * kMB);
        ImageMemoryBudget budget(&memoryTheProcessCanHave, residentAtStart, kProcessPeakWithoutImages);
        EXPECT_EQ(budget.left(), 1450 * kMiB - 40 * kMB - (kProcessPeakWithoutImages - 40 * kMB));
        const auto refused = budget.reserve(image, "large.tif");
        ASSERT_FALSE(refused);
        EXPECT_NE(refused.error().message().find("Not enough memory for this image: 8000 x 8000"), std::string::npos)
            << refused.error().message();
    }
    {
        const FakeControlGroup group(1750 * kMiB, 40 * kMB);
        ImageMemoryBudget budget(&memoryTheProcessCanHave, residentAtStart, kProcessPeakWithoutImages);
        const auto taken = budget.reserve(image, "large.tif");
        ASSERT_TRUE(taken) << taken.error().message();
        EXPECT_EQ(taken->bytes(), imageRoadBytes(image));
    }
    // The program's own peak is the group's usage of an export without an image (80-150 MB
    // measured with the device's kernels built, some 300 MB while a few are compiled).
    EXPECT_GE(kProcessPeakWithoutImages, 150 * kMB);
}

// The process's own budget counts what the program will still take on its way to its own peak
// without images, 200 MB as measured (bench/session/RoadPeaksBench.cpp): an image reserved while it
// starts (an export, a first document) leaves room for the rest of the program, and no more than
// that is held back. Without the figure it would offer the whole of its group; with a larger one it
// would refuse images that fit.
TEST(ImageRoadMemory, TheProcessBudgetLeavesRoomForTheProgramsOwnPeak) {
    constexpr std::uint64_t kOwnPeak = 200 * kMB;
    ImageMemoryBudget& budget = ImageMemoryBudget::process();
    ASSERT_EQ(budget.reserved(), 0u);
    const std::uint64_t residentBefore = residentBytes();
    ASSERT_LT(residentBefore + 50 * kMB, kOwnPeak)
        << "this test process holds nearly the program's own peak already: the figure cannot show here";
    constexpr std::uint64_t kGroup = 512 * kMB;
    const FakeControlGroup group(kGroup, 0);
    ASSERT_EQ(memoryTheProcessCanHave(), kGroup) << "the group's figure is not what the process can have";
    const std::uint64_t left = budget.left();
    const std::uint64_t residentAfter = residentBytes();
    // The pages the process touched between the readings: a few, at most.
    constexpr std::uint64_t kSlack = 4 * kMB;
    EXPECT_LE(left, kGroup - (kOwnPeak - std::max(residentBefore, residentAfter)) + kSlack)
        << "the budget offers what the program's own peak will take";
    EXPECT_GE(left + kSlack, kGroup - (kOwnPeak - std::min(residentBefore, residentAfter)))
        << "the budget holds back more than the program's own peak";
}

// A holder that never lets go (a document left open while a batch export waits) ends the wait in
// a refusal once the budget's longest wait has passed.
TEST(ImageRoadMemory, AWaitForAHolderThatNeverLetsGoEndsInARefusal) {
    const ImageRoadSize large{12000, 12000, 1, ImageRoad::editor};
    ImageMemoryBudget budget([&] { return imageRoadBytes(large); }, [] { return std::uint64_t{0}; });
    budget.setLongestWaitForRoom(std::chrono::milliseconds(100));
    auto holder = budget.reserve(large, "open.tif");
    ASSERT_TRUE(holder);
    const auto answer =
        test::answerBehindAHolderThatNeverLetsGo(*holder, [&] { return budget.reserve(large, "next.tif"); });
    ASSERT_FALSE(answer) << "took room that was never given back";
    EXPECT_NE(answer.error().message().find("held by other open images"), std::string::npos)
        << answer.error().message();
    EXPECT_EQ(budget.reserved(), imageRoadBytes(large));
}

} // namespace
} // namespace lumivant
