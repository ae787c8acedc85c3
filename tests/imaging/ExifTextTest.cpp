/*
 * Checks the texts and whole numbers made from EXIF fractions, each given as a numerator and a
 * denominator. Tables pair ordinary values with zero denominators, zero times and the smallest
 * int32.
 */
#include "imaging/ExifText.h"

#include <gtest/gtest.h>

#include <limits>

namespace lumivant {
namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

struct TextCase {
    std::int32_t numerator;
    std::int32_t denominator;
    const char* text;
};

TEST(ExifText, ApertureTexts) {
    for (const TextCase& c : {TextCase{28, 10, "f/2.8"}, TextCase{8, 1, "f/8"}, TextCase{1, 3, "f/0.333333"},
                              TextCase{5, 0, ""}, TextCase{14, 10, "f/1.4"}}) {
        EXPECT_EQ(fNumberText(c.numerator, c.denominator), c.text) << c.numerator << "/" << c.denominator;
    }
}

TEST(ExifText, ExposureTimeTexts) {
    // Times below one second become a reciprocal without its fraction: 10/1250 gives 125, and 2/3
    // gives 1.5, written as 1/1. From one second up the value is written in seconds.
    for (const TextCase& c : {TextCase{1, 250, "1/250"}, TextCase{10, 1250, "1/125"}, TextCase{1, 3, "1/3"},
                              TextCase{2, 3, "1/1"}, TextCase{1, 1, "1s"}, TextCase{25, 10, "2.5s"},
                              TextCase{30, 1, "30s"}, TextCase{1, 0, ""},
                              // A zero time has no reciprocal: empty, not a division by zero.
                              TextCase{0, 1, ""}, TextCase{0, 0, ""}, TextCase{0, -5, ""}}) {
        EXPECT_EQ(exposureTimeText(c.numerator, c.denominator), c.text) << c.numerator << "/" << c.denominator;
    }
}

TEST(ExifText, FocalLengthInWholeMillimetres) {
    struct Case {
        std::int32_t numerator, denominator, millimetres;
    };
    // Fractions are cut towards zero, so 18.5 gives 18 and -18.5 gives -18. The smallest int32
    // divided by -1 would be 2147483648, one more than the type holds, so it gives 0.
    for (const Case& c : {Case{185, 10, 18}, Case{50, 1, 50}, Case{-185, 10, -18}, Case{50, 0, 0}, Case{kMin, -1, 0},
                          Case{kMin, 1, kMin}}) {
        EXPECT_EQ(focalLengthMillimetres(c.numerator, c.denominator), c.millimetres)
            << c.numerator << "/" << c.denominator;
    }
}

} // namespace
} // namespace lumivant
