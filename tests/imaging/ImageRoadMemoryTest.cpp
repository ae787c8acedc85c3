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
// process's own, measured by bench/session/RoadPeaksBench.cpp (lumivant-export for the export,
// the document renderer with a 1080p view for the editor; TIFFs unless named).
TEST(ImageRoadMemory, TheRoadsBytesFollowThePeaksMeasured) {
    struct Case {
        const char* what;
        ImageRoadSize size;
        std::uint64_t peak;
    };
    constexpr auto exported = ImageRoad::exportFile;
    constexpr auto edited = ImageRoad::editor;
    const Case cases[] = {
        {"16 MP exported", {4000, 4000, 1, exported, false, kDefault}, 303 * kMB},
        {"16 MP exported, Cinema Night", {4000, 4000, 1, exported, false, kCinemaNight}, 448 * kMB},
        {"16 MP exported, Instant Memories", {4000, 4000, 1, exported, false, kInstantMemories}, 385 * kMB},
        {"16 MP exported, Found Footage", {4000, 4000, 1, exported, false, kGrainOnly}, 327 * kMB},
        {"24 MP JPEG exported", {6000, 4000, 1, exported, false, kDefault}, 453 * kMB},
        {"24 MP JPEG exported, Cinema Night", {6000, 4000, 1, exported, false, kCinemaNight}, 684 * kMB},
        {"24 MP DNG exported", {6000, 4000, 1, exported, true, kDefault}, 457 * kMB},
        {"64 MP exported (refused in a 2 GiB group, needing 2.3 GB)", {8000, 8000, 1, exported, false, kDefault},
         1195 * kMB},
        {"64 MP exported, Cinema Night", {8000, 8000, 1, exported, false, kCinemaNight}, 1338 * kMB},
        {"64 MP exported, Classic B&W", {8000, 8000, 1, exported, false, kGrainOnly}, 1254 * kMB},
        {"64 MP exported, Cinema Night at half impact", {8000, 8000, 1, exported, false, kHalfImpact}, 2337 * kMB},
        {"64 MP DNG exported", {8000, 8000, 1, exported, true, kDefault}, 1199 * kMB},
        {"144 MP exported (refused in a 4 GiB group, needing 5.2 GB)", {12000, 12000, 1, exported, false, kDefault},
         2679 * kMB},
        {"144 MP exported, Cinema Night", {12000, 12000, 1, exported, false, kCinemaNight}, 2823 * kMB},
        {"16 MP in the editor", {4000, 4000, 1, edited, false, kDefault}, 458 * kMB},
        {"16 MP in the editor, Cinema Night", {4000, 4000, 1, edited, false, kCinemaNight}, 577 * kMB},
        {"16 MP in the editor, Instant Memories", {4000, 4000, 1, edited, false, kInstantMemories}, 505 * kMB},
        {"16 MP in the editor, at half impact", {4000, 4000, 1, edited, false, kHalfImpact}, 841 * kMB},
        {"24 MP in the editor", {6000, 4000, 1, edited, false, kDefault}, 677 * kMB},
        {"24 MP in the editor, Cinema Night", {6000, 4000, 1, edited, false, kCinemaNight}, 877 * kMB},
        {"64 MP in the editor", {8000, 8000, 1, edited, false, kDefault}, 1651 * kMB},
        {"64 MP in the editor, Cinema Night", {8000, 8000, 1, edited, false, kCinemaNight}, 1657 * kMB},
        {"64 MP in the editor, at half impact", {8000, 8000, 1, edited, false, kHalfImpact}, 2686 * kMB},
        {"64 MP of 16 bits kept in the editor", {8000, 8000, 2, edited, false, kDefault}, 1854 * kMB},
        {"64 MP of 16 bits kept in the editor, Found Footage", {8000, 8000, 2, edited, false, kGrainOnly}, 1848 * kMB},
        {"144 MP in the editor", {12000, 12000, 1, edited, false, kDefault}, 3658 * kMB},
        {"144 MP in the editor, Cinema Night", {12000, 12000, 1, edited, false, kCinemaNight}, 3661 * kMB},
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
    EXPECT_GT(imageRoadBytes({8000, 2000, 1, exported, false, kCinemaNight}) - imageRoadBytes({8000, 2000, 1, exported}),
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
    auto small = std::async(std::launch::async, [&] { return budget.reserve({64, 48, 1, ImageRoad::editor}, "small.jpg"); });
    smallAsked.get_future().wait(); // it asks while the large ones hold everything
    *first = ImageMemoryBudget::Reservation();
    const auto got = small.get();
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(got->bytes(), imageRoadBytes({64, 48, 1, ImageRoad::editor}));
}

} // namespace
} // namespace lumivant
