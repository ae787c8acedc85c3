// The memory an image's road takes: a pure function of its size and look checked against the peaks
// measured, and the one budget of the process that reserves it, counts what is reserved but not yet
// resident, lets an image that does not fit wait for the others, and gives it back.
#include "imaging/ImageRoadMemory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <optional>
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
// for the export, the document renderer with a 1080p view for the editor).
TEST(ImageRoadMemory, TheRoadsBytesFollowThePeaksMeasured) {
    struct Case {
        const char* what;
        ImageRoadSize size;
        std::uint64_t peak;
    };
    constexpr auto exported = ImageRoad::exportFile;
    constexpr auto edited = ImageRoad::editor;
    const Case cases[] = {
        {"16 MP exported", {4000, 4000, 1, exported, false, kDefault}, 288 * kMB},
        {"16 MP exported, Cinema Night", {4000, 4000, 1, exported, false, kCinemaNight}, 435 * kMB},
        {"16 MP exported, Instant Memories", {4000, 4000, 1, exported, false, kInstantMemories}, 376 * kMB},
        {"16 MP exported, Found Footage", {4000, 4000, 1, exported, false, kGrainOnly}, 341 * kMB},
        {"16 MP exported, Classic B&W", {4000, 4000, 1, exported, false, kGrainOnly}, 350 * kMB},
        {"16 MP exported, Cinema Night at half impact", {4000, 4000, 1, exported, false, kHalfImpact}, 718 * kMB},
        {"24 MP exported", {6000, 4000, 1, exported, false, kDefault}, 464 * kMB},
        {"24 MP exported, Cinema Night", {6000, 4000, 1, exported, false, kCinemaNight}, 701 * kMB},
        {"24 MP exported, Instant Memories", {6000, 4000, 1, exported, false, kInstantMemories}, 583 * kMB},
        {"24 MP exported, Found Footage", {6000, 4000, 1, exported, false, kGrainOnly}, 507 * kMB},
        {"24 MP exported, Classic B&W", {6000, 4000, 1, exported, false, kGrainOnly}, 522 * kMB},
        {"24 MP exported, Cinema Night at half impact", {6000, 4000, 1, exported, false, kHalfImpact}, 1080 * kMB},
        {"64 MP exported", {8000, 8000, 1, exported, false, kDefault}, 1223 * kMB},
        {"64 MP exported, Cinema Night", {8000, 8000, 1, exported, false, kCinemaNight}, 1369 * kMB},
        {"64 MP exported, Instant Memories", {8000, 8000, 1, exported, false, kInstantMemories}, 1300 * kMB},
        {"64 MP exported, Found Footage", {8000, 8000, 1, exported, false, kGrainOnly}, 1282 * kMB},
        {"64 MP exported, Classic B&W", {8000, 8000, 1, exported, false, kGrainOnly}, 1290 * kMB},
        {"64 MP exported, Cinema Night at half impact", {8000, 8000, 1, exported, false, kHalfImpact}, 2394 * kMB},
        {"144 MP exported", {12000, 12000, 1, exported, false, kDefault}, 2742 * kMB},
        {"144 MP exported, Cinema Night", {12000, 12000, 1, exported, false, kCinemaNight}, 2534 * kMB},
        {"144 MP exported, Instant Memories", {12000, 12000, 1, exported, false, kInstantMemories}, 2438 * kMB},
        {"144 MP exported, Found Footage", {12000, 12000, 1, exported, false, kGrainOnly}, 2452 * kMB},
        {"144 MP exported, Classic B&W", {12000, 12000, 1, exported, false, kGrainOnly}, 2451 * kMB},
        {"64 MP of 16 bits exported", {8000, 8000, 2, exported, false, kDefault}, 1209 * kMB},
        {"64 MP of 16 bits exported, Cinema Night", {8000, 8000, 2, exported, false, kCinemaNight}, 1272 * kMB},
        {"64 MP of 16 bits exported, Instant Memories", {8000, 8000, 2, exported, false, kInstantMemories}, 1235 * kMB},
        {"64 MP of 16 bits exported, Found Footage", {8000, 8000, 2, exported, false, kGrainOnly}, 1256 * kMB},
        {"64 MP of 16 bits exported, Classic B&W", {8000, 8000, 2, exported, false, kGrainOnly}, 1240 * kMB},
        {"64 MP of 16 bits exported, Cinema Night at half impact",
         {8000, 8000, 2, exported, false, kHalfImpact},
         2296 * kMB},
        {"16 MP in the editor", {4000, 4000, 1, edited, false, kDefault}, 458 * kMB},
        {"16 MP in the editor, Cinema Night", {4000, 4000, 1, edited, false, kCinemaNight}, 584 * kMB},
        {"16 MP in the editor, Instant Memories", {4000, 4000, 1, edited, false, kInstantMemories}, 510 * kMB},
        {"16 MP in the editor, Found Footage", {4000, 4000, 1, edited, false, kGrainOnly}, 480 * kMB},
        {"16 MP in the editor, Classic B&W", {4000, 4000, 1, edited, false, kGrainOnly}, 480 * kMB},
        {"16 MP in the editor, Cinema Night at half impact", {4000, 4000, 1, edited, false, kHalfImpact}, 836 * kMB},
        {"24 MP in the editor", {6000, 4000, 1, edited, false, kDefault}, 684 * kMB},
        {"24 MP in the editor, Cinema Night", {6000, 4000, 1, edited, false, kCinemaNight}, 878 * kMB},
        {"24 MP in the editor, Instant Memories", {6000, 4000, 1, edited, false, kInstantMemories}, 770 * kMB},
        {"24 MP in the editor, Found Footage", {6000, 4000, 1, edited, false, kGrainOnly}, 689 * kMB},
        {"24 MP in the editor, Classic B&W", {6000, 4000, 1, edited, false, kGrainOnly}, 680 * kMB},
        {"24 MP in the editor, Cinema Night at half impact", {6000, 4000, 1, edited, false, kHalfImpact}, 1268 * kMB},
        {"64 MP in the editor", {8000, 8000, 1, edited, false, kDefault}, 1656 * kMB},
        {"64 MP in the editor, Cinema Night", {8000, 8000, 1, edited, false, kCinemaNight}, 1655 * kMB},
        {"64 MP in the editor, Instant Memories", {8000, 8000, 1, edited, false, kInstantMemories}, 1659 * kMB},
        {"64 MP in the editor, Found Footage", {8000, 8000, 1, edited, false, kGrainOnly}, 1649 * kMB},
        {"64 MP in the editor, Classic B&W", {8000, 8000, 1, edited, false, kGrainOnly}, 1657 * kMB},
        {"64 MP in the editor, Cinema Night at half impact", {8000, 8000, 1, edited, false, kHalfImpact}, 2687 * kMB},
        {"144 MP in the editor", {12000, 12000, 1, edited, false, kDefault}, 3658 * kMB},
        {"144 MP in the editor, Cinema Night", {12000, 12000, 1, edited, false, kCinemaNight}, 3656 * kMB},
        {"144 MP in the editor, Instant Memories", {12000, 12000, 1, edited, false, kInstantMemories}, 3659 * kMB},
        {"144 MP in the editor, Found Footage", {12000, 12000, 1, edited, false, kGrainOnly}, 3650 * kMB},
        {"144 MP in the editor, Classic B&W", {12000, 12000, 1, edited, false, kGrainOnly}, 3649 * kMB},
        {"64 MP of 16 bits in the editor", {8000, 8000, 2, edited, false, kDefault}, 1853 * kMB},
        {"64 MP of 16 bits in the editor, Cinema Night", {8000, 8000, 2, edited, false, kCinemaNight}, 1852 * kMB},
        {"64 MP of 16 bits in the editor, Instant Memories",
         {8000, 8000, 2, edited, false, kInstantMemories},
         1861 * kMB},
        {"64 MP of 16 bits in the editor, Found Footage", {8000, 8000, 2, edited, false, kGrainOnly}, 1852 * kMB},
        {"64 MP of 16 bits in the editor, Classic B&W", {8000, 8000, 2, edited, false, kGrainOnly}, 1844 * kMB},
        {"64 MP of 16 bits in the editor, Cinema Night at half impact",
         {8000, 8000, 2, edited, false, kHalfImpact},
         2878 * kMB},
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

} // namespace
} // namespace lumivant
