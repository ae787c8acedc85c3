// The turn each orientation value asks for, written out for a 3 x 2 picture whose samples all
// differ: a mirror on the wrong axis, a turn the wrong way round or a missing transpose shows.
#include "imaging/ExifOrientation.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <vector>

namespace lumivant {
namespace {

cv::Mat picture(int rows, std::vector<std::uint8_t> samples) {
    return cv::Mat(rows, static_cast<int>(samples.size()) / rows, CV_8UC1, samples.data()).clone();
}

TEST(ExifOrientation, EachValueTurnsThePictureUpright) {
    // Stored rows 1 2 3 / 4 5 6; each row the picture as it is to be seen.
    const struct {
        int orientation;
        int rows;
        std::vector<std::uint8_t> upright;
    } cases[] = {
        {1, 2, {1, 2, 3, 4, 5, 6}},
        {2, 2, {3, 2, 1, 6, 5, 4}},    // mirrored left to right
        {3, 2, {6, 5, 4, 3, 2, 1}},    // half a turn
        {4, 2, {4, 5, 6, 1, 2, 3}},    // mirrored top to bottom
        {5, 3, {1, 4, 2, 5, 3, 6}},    // mirrored across the diagonal
        {6, 3, {4, 1, 5, 2, 6, 3}},    // a quarter turn clockwise
        {7, 3, {6, 3, 5, 2, 4, 1}},    // mirrored across the other diagonal
        {8, 3, {3, 6, 2, 5, 1, 4}},    // a quarter turn anticlockwise
        {0, 2, {1, 2, 3, 4, 5, 6}},    // values outside the tag's range leave it
        {9, 2, {1, 2, 3, 4, 5, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        cv::Mat image = picture(2, {1, 2, 3, 4, 5, 6});
        turnByExifOrientation(image, c.orientation);
        const cv::Mat expected = picture(c.rows, c.upright);
        ASSERT_EQ(image.size(), expected.size());
        EXPECT_EQ(cv::countNonZero(image != expected), 0);
    }
}

} // namespace
} // namespace lumivant
