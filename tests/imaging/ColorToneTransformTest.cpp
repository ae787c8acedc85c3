/*
 * Checks the tone adjustment at 8 and 16 bits per channel against listed levels, and checks the
 * predicate that tells whether a tone would change an image. The helpers build a tone with one
 * member moved and images that hold the levels in order, so a result can be looked up by its input
 * level. The tests run those through the adjustment functions and compare single samples, or the
 * largest difference over the whole image. They share no state and can run in any order.
 */
#include "imaging/ColorToneTransform.h"

#include "state/RawSettings.h"

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace lumivant {
namespace {

// The order must match the pointer array in toneWith, which is indexed by these values. Traces
// print the number, so Exposure shows as member 0.
enum Member { Exposure, Contrast, Shadows, Highlights };

// One member set to a value, and a level in with the level the table gives out.
struct ToneCase {
    Member member;
    float value;
    int in;
    int out;

    std::string trace() const {
        return (testing::Message() << "member " << member << " value " << value << " in " << in).GetString();
    }
};

// Only the value of the chosen member changes; its range and the other three members keep their
// defaults.
ToneSettings toneWith(Member member, float value) {
    ToneSettings tone;
    states::RangedValue* members[] = {&tone.exposure, &tone.contrast, &tone.shadows, &tone.highlights};
    members[member]->value = value;
    return tone;
}

// Every 8-bit level once, in all three channels.
cv::Mat allLevels8() {
    cv::Mat image(1, 256, CV_8UC3);
    for (int i = 0; i < 256; ++i) {
        image.at<cv::Vec3b>(0, i) = cv::Vec3b(i, i, i);
    }
    return image;
}

// Works only on output made from allLevels8, where the column equals the input level. It reads the
// middle channel, while mapped16 reads the last.
int mapped8(const cv::Mat& out, int level) {
    return out.at<cv::Vec3b>(0, level)[1];
}

int mapped16(const ToneSettings& tone, int level) {
    cv::Mat px(1, 1, CV_16UC3, cv::Scalar::all(level));
    return imaging::adjustToneBGR16_LUT(px, tone).at<cv::Vec3w>(0, 0)[2];
}

TEST(ToneCurve, NeutralSettingsAreIdentity) {
    const cv::Mat levels = allLevels8();
    EXPECT_EQ(cv::norm(imaging::adjustToneBGR_LUT(levels, ToneSettings{}), levels, cv::NORM_INF), 0);
    cv::Mat deep(64, 1024, CV_16UC3);
    for (int i = 0; i < deep.rows * deep.cols; ++i) {
        // The 64 x 1024 pixels give 65536 values of i, so each channel runs through all the 16-bit
        // levels. The third wraps modulo 65536 (i = 10000 gives 70000, stored as 4464) and, 7
        // being odd, still meets each level once. The channels differ, so swapped ones would show.
        deep.at<cv::Vec3w>(i / 1024, i % 1024) = cv::Vec3w(i, 65535 - i, i * 7);
    }
    EXPECT_EQ(cv::norm(imaging::adjustToneBGR16_LUT(deep, ToneSettings{}), deep, cv::NORM_INF), 0);
}

TEST(ToneCurve, EightBitTableMatchesReferencePoints) {
    // The exposure rows fit a gain of 1.7 at 100: level 128 gives 217.6, listed as 217, and 151
    // gives 256.7, held at 255.
    const std::vector<ToneCase> cases{
        {Exposure, 100, 32, 54},    {Exposure, 100, 128, 217},   {Exposure, 100, 151, 255},
        {Exposure, 100, 150, 254},  {Exposure, -100, 255, 76},   {Contrast, 100, 64, 38},
        {Contrast, 100, 192, 217},  {Contrast, -100, 0, 51},     {Contrast, -100, 255, 204},
        {Shadows, 100, 0, 75},      {Shadows, 100, 128, 128},    {Shadows, 100, 200, 200},
        {Shadows, -100, 38, 0},     {Shadows, -100, 0, 0},       {Highlights, -100, 224, 181},
        {Highlights, -100, 255, 179}, {Highlights, -100, 128, 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trace());
        EXPECT_EQ(mapped8(imaging::adjustToneBGR_LUT(allLevels8(), toneWith(c.member, c.value)), c.in), c.out);
    }
    const cv::Mat bright = imaging::adjustToneBGR_LUT(allLevels8(), toneWith(Exposure, 100));
    // Levels past the first saturated one must stay at 255 and not wrap round to dark values.
    for (int i = 151; i < 256; ++i) {
        EXPECT_EQ(mapped8(bright, i), 255) << i;
    }
}

TEST(ToneCurve, SixteenBitTableMatchesReferencePoints) {
    // Here fractions go to the nearest level: 32768 x 1.7 is 55705.6, listed as 55706, where the
    // 8-bit table lists 217 for 217.6.
    const std::vector<ToneCase> cases{
        {Exposure, 100, 32768, 55706}, {Exposure, 100, 38550, 65535}, {Exposure, -100, 65535, 19661},
        {Contrast, -100, 0, 13107},    {Contrast, -100, 65535, 52428}, {Shadows, 100, 0, 19661},
        {Shadows, 100, 40000, 40000},  {Highlights, -100, 65535, 45875},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trace());
        EXPECT_EQ(mapped16(toneWith(c.member, c.value), c.in), c.out);
    }
    // 38549 x 1.7 is about 65533.3, so 38550 is the first level to reach full scale; clamping one
    // level early would fail here.
    EXPECT_LT(mapped16(toneWith(Exposure, 100), 38549), 65535);
}

TEST(ToneCurve, WrongTypeFailsWithAssertionBeforeAnyWork) {
    const cv::Mat deep(2, 2, CV_16UC3);
    try {
        imaging::adjustToneBGR_LUT(deep, ToneSettings{});
        FAIL() << "no exception";
    } catch (const cv::Exception& e) {
        EXPECT_EQ(e.code, cv::Error::StsAssert);
        // The text of the condition and the function name are compared exactly, so rewording the
        // assertion or renaming the function means changing this test too.
        EXPECT_EQ(e.err, "srcBGR.type() == CV_8UC3");
        EXPECT_EQ(e.func, "imaging::adjustToneBGR_LUT");
        EXPECT_NE(e.file.find("imaging/ColorToneTransform"), std::string::npos);
    }
    try {
        imaging::adjustToneBGR16_LUT(cv::Mat(2, 2, CV_8UC3), ToneSettings{});
        FAIL() << "no exception";
    } catch (const cv::Exception& e) {
        EXPECT_EQ(e.code, cv::Error::StsAssert);
        EXPECT_EQ(e.err, "srcBGR.type() == CV_16UC3");
        EXPECT_EQ(e.func, "imaging::adjustToneBGR16_LUT");
    }
    // The depth is right here but the channel count is not, so a check of depth alone would not
    // pass.
    EXPECT_THROW(imaging::adjustToneBGR_LUT(cv::Mat(2, 2, CV_8UC4), ToneSettings{}), cv::Exception);
}

TEST(ToneCurve, RegionsOfLargerImagesAreHandled) {
    cv::Mat big8(40, 40, CV_8UC3, cv::Scalar::all(32));
    const cv::Mat region8 = big8(cv::Rect(5, 5, 10, 10));
    // Guards the premise: rows of 10 pixels lie 40 pixels apart, so code that treated the region
    // as one run would read outside it.
    ASSERT_FALSE(region8.isContinuous());
    const cv::Mat out8 = imaging::adjustToneBGR_LUT(region8, toneWith(Exposure, 100));
    EXPECT_EQ(out8.size(), cv::Size(10, 10));
    // As one channel, the 10 x 10 region has 300 samples, and level 32 must become 54 in each of
    // them.
    EXPECT_EQ(cv::countNonZero(out8.reshape(1) == 54), 300);

    cv::Mat big16(40, 40, CV_16UC3, cv::Scalar::all(65535));
    const cv::Mat region16 = big16(cv::Rect(3, 7, 11, 9));
    const cv::Mat out16 = imaging::adjustToneBGR16_LUT(region16, toneWith(Highlights, -100));
    EXPECT_EQ(out16.size(), cv::Size(11, 9));
    EXPECT_EQ(cv::countNonZero(out16.reshape(1) == 45875), 11 * 9 * 3);
    // Row 8, column 4 lies inside the region, which starts at column 3, row 7 and shares its
    // pixels with big16.
    EXPECT_EQ(big16.at<cv::Vec3w>(8, 4)[0], 65535) << "the source is not modified";
}

TEST(ToneCurve, EmptyRangeIsNeutral) {
    ToneSettings tone;
    // The equal second and third numbers leave a range of no width, and the next line adds a NaN.
    // Neither may reach the curve: both members must act as neutral.
    tone.exposure = states::RangedValue{50, 10, 10, 0, 1};
    tone.highlights = states::RangedValue{std::numeric_limits<float>::quiet_NaN(), 0, 0, 0, 1};
    const cv::Mat levels = allLevels8();
    EXPECT_EQ(cv::norm(imaging::adjustToneBGR_LUT(levels, tone), levels, cv::NORM_INF), 0);
    EXPECT_EQ(mapped16(tone, 30000), 30000);
}

// Every 16-bit level once, in all three channels.
cv::Mat allLevels16() {
    cv::Mat image(256, 256, CV_16UC3);
    for (int i = 0; i < 65536; ++i) {
        image.at<cv::Vec3w>(i / 256, i % 256) = cv::Vec3w(i, i, i);
    }
    return image;
}

// The renderer skips the adjustment where the tone is said to change nothing: that must hold for
// every level, at both depths, and a tone that moves any level must be told apart, however
// little it moves (the neutral values, nudges around them, the ends, an empty range).
TEST(ToneCurve, LeavesUnchangedExactlyWhenEveryLevelStays) {
    const cv::Mat levels8 = allLevels8();
    const cv::Mat levels16 = allLevels16();
    const ToneSettings neutral;
    // The index in the trace identifies the tone: 0 is neutral, 1 to 40 are the members in order
    // with ten values each (11 is Contrast at -100), and 41 is the empty range.
    std::vector<ToneSettings> tones{neutral};
    for (const Member member : {Exposure, Contrast, Shadows, Highlights}) {
        for (const float value : {-100.0f, -2.0f, -1.0f, -0.4f, 0.0f, 0.4f, 1.0f, 2.0f, 50.0f, 100.0f}) {
            tones.push_back(toneWith(member, value));
        }
    }
    ToneSettings empty;
    empty.contrast = states::RangedValue{50, 10, 10, 0, 1};
    tones.push_back(empty);
    for (std::size_t i = 0; i < tones.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "tone " << i);
        // The expected answer is measured from the adjustment itself, separately for each depth,
        // since a nudge too small to move an 8-bit level can still move a 16-bit one.
        const bool same8 = cv::norm(imaging::adjustToneBGR_LUT(levels8, tones[i]), levels8, cv::NORM_INF) == 0;
        const bool same16 = cv::norm(imaging::adjustToneBGR16_LUT(levels16, tones[i]), levels16, cv::NORM_INF) == 0;
        EXPECT_EQ(imaging::toneLeavesUnchanged(tones[i], CV_8UC3), same8);
        EXPECT_EQ(imaging::toneLeavesUnchanged(tones[i], CV_16UC3), same16);
    }
    // The loop only shows that predicate and adjustment agree; these fixed answers also fail if
    // both go wrong together.
    EXPECT_TRUE(imaging::toneLeavesUnchanged(neutral, CV_8UC3));
    EXPECT_TRUE(imaging::toneLeavesUnchanged(neutral, CV_16UC3));
    EXPECT_FALSE(imaging::toneLeavesUnchanged(toneWith(Exposure, 100.0f), CV_16UC3));
    EXPECT_FALSE(imaging::toneLeavesUnchanged(neutral, CV_8UC4)); // no adjustment for it to skip
}

} // namespace
} // namespace lumivant
