// The memory an image's road takes: a pure function of its size checked against the peaks measured
// (and the memory groups that killed the program), and the one budget of the process that reserves
// it, counts what is reserved but not yet resident, and gives it back.
#include "imaging/ImageRoadMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace lumivant {
namespace {

constexpr std::uint64_t kMB = 1'000'000;
constexpr std::uint64_t kGB = 1'000'000'000;

// Measured: what each image took at its peak, or the limit of the memory group that killed the
// program while it was on its way (it needs more than that).
TEST(ImageRoadMemory, TheRoadsBytesCoverWhatWasMeasured) {
    struct Case {
        const char* what;
        ImageRoadSize size;
        std::uint64_t atLeast;
        std::uint64_t atMost;
    };
    const Case cases[] = {
        {"24 MP 8-bit TIFF in the editor: 968 MB at its peak", {6000, 4000, 1, ImageRoad::editor}, 900 * kMB, 1100 * kMB},
        {"8000 x 8000 TIFF killed in a 2 GB group", {8000, 8000, 1, ImageRoad::editor}, 2130 * kMB, 4 * kGB},
        {"12000 x 12000 TIFF killed in a 4 GB group", {12000, 12000, 1, ImageRoad::editor}, 4 * kGB, 8 * kGB},
        {"20000 x 20000 JPEG killed in a 4 GB group", {20000, 20000, 1, ImageRoad::editor}, 4 * kGB, 20 * kGB},
        {"16000 x 16000 16-bit PNG killed in a 4 GB group", {16000, 16000, 2, ImageRoad::editor}, 4 * kGB, 16 * kGB},
        {"400 MP export killed in a 4 GB group", {20000, 20000, 1, ImageRoad::exportFile}, 4 * kGB, 20 * kGB},
        // Peaks beyond the process's own (VmHWM less the process without an image).
        {"24 MP JPEG exported: 845 MB (Cinema Night: 805 MB)", {6000, 4000, 1, ImageRoad::exportFile}, 845 * kMB, 1000 * kMB},
        {"24 MP DNG exported: 830 MB", {6000, 4000, 2, ImageRoad::exportFile, true}, 830 * kMB, 1100 * kMB},
        {"24 MP DNG in the editor, a slider dragged: 920-1050 MB", {6000, 4000, 2, ImageRoad::editor, true}, 1050 * kMB,
         1300 * kMB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint64_t bytes = imageRoadBytes(c.size);
        EXPECT_GE(bytes, c.atLeast);
        EXPECT_LE(bytes, c.atMost);
    }
    // 16-bit samples and the editor's second copy take more; the export keeps one.
    EXPECT_GT(imageRoadBytes({6000, 4000, 2, ImageRoad::editor}), imageRoadBytes({6000, 4000, 1, ImageRoad::editor}));
    EXPECT_GT(imageRoadBytes({6000, 4000, 1, ImageRoad::editor}), imageRoadBytes({6000, 4000, 1, ImageRoad::exportFile}));
    EXPECT_GT(imageRoadBytes({6001, 4000, 1, ImageRoad::exportFile}), imageRoadBytes({6000, 4000, 1, ImageRoad::exportFile}));
    EXPECT_GT(imageRoadBytes({6000, 4001, 1, ImageRoad::exportFile}), imageRoadBytes({6000, 4000, 1, ImageRoad::exportFile}));
    // A camera raw file's sensor data, kept while it is open, on either road.
    for (const ImageRoad road : {ImageRoad::editor, ImageRoad::exportFile}) {
        EXPECT_GE(imageRoadBytes({6000, 4000, 2, road, true}), imageRoadBytes({6000, 4000, 2, road, false}) + 48 * kMB);
    }
}

// Images reserve from what the process can still be given; a reservation not yet resident is
// taken from it, one already resident is in the process's use and not counted twice; one that
// does not fit is refused with its size, what it needs and what is left, and reserves nothing;
// a reservation given back (a document closed) lets the next image in.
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

    std::vector<ImageMemoryBudget::Reservation> held;
    while (true) {
        auto next = budget.reserve(photo, "next.tif");
        if (!next) {
            const std::string message = next.error().message();
            EXPECT_NE(message.find("6000 x 4000"), std::string::npos) << message;
            EXPECT_NE(message.find("next.tif"), std::string::npos) << message;
            EXPECT_NE(message.find("Not enough memory"), std::string::npos) << message;
            break;
        }
        held.push_back(std::move(*next));
        ASSERT_LT(held.size(), 10u);
    }
    // 2.04 GB left: two more, not three (the program's own resident memory holds none of them).
    EXPECT_EQ(held.size(), 2u);
    EXPECT_EQ(budget.reserved(), 3 * one) << "a refusal reserves nothing";
    held.clear();
    EXPECT_EQ(budget.reserved(), one);
    EXPECT_TRUE(budget.reserve(photo, "again.tif"));
    EXPECT_EQ(budget.reserved(), one) << "the reservation ends with its holder";
    first = ImageMemoryBudget::Reservation();
    EXPECT_EQ(budget.reserved(), 0u);
}

} // namespace
} // namespace lumivant
