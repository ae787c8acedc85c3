/*
 * Runs rotation, cropping, perspective and the cover crop on generated pictures, so the expected
 * sizes and pixels can be worked out by hand. The geometry tests call the single steps and also
 * the chain that validates, rotates and crops, and compare the two. Where a step has nothing to
 * do, the tests compare data pointers: equal pointers mean the result shares the source's pixels
 * instead of copying them. The cover crop tests compare its output with the plain method, which
 * scales the whole picture and then cuts it, and also bound the memory it takes.
 */
#include "imaging/ImageGeometry.h"

#include "state/CropSettings.h"

#include "support/LargestMatAllocation.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace lumivant {
namespace {

// Returns the text of the expected exception, so one comparison checks that something was thrown,
// its type and its message. An exception of another type is not caught here and fails the test in
// the framework. The text is copied into the string before the exception object is destroyed.
template <class Exception, class Action>
std::string messageOf(Action&& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

cv::Mat grey(int width, int height, int value = 200) {
    // cv::Mat takes rows before columns, so grey(1, 50) is one pixel wide and 50 high.
    return cv::Mat(height, width, CV_8UC3, cv::Scalar::all(value));
}

// OpenCV evaluates the absolute value of a matrix difference as absdiff, so 8-bit pixels where b
// is larger do not saturate to 0. Both images must have the same size and type.
double maxDifference(const cv::Mat& a, const cv::Mat& b) {
    double max = 0;
    // With no positions asked for, minMaxLoc accepts several channels and gives the largest value
    // over all of them.
    cv::minMaxLoc(cv::abs(a - b), nullptr, &max);
    return max;
}

TEST(ImageGeometry, RotationWithExpandGrowsCanvas) {
    struct Case {
        int w, h;
        double angle;
        bool expand;
        cv::Size expected;
    };
    // An expanded canvas is w·cos + h·sin by w·sin + h·cos, rounded. For 400 x 300 at 30 degrees
    // that is 346.4 + 150 = 496.4 by 200 + 259.8 = 459.8, hence 496 x 460. At 45 degrees 141.4
    // becomes 141.
    const std::vector<Case> cases{
        {400, 300, 90, true, {300, 400}}, {400, 300, 30, true, {496, 460}}, {400, 300, 30, false, {400, 300}},
        {100, 100, 45, true, {141, 141}}, {400, 300, 180, true, {400, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        EXPECT_EQ(rotateImage(grey(c.w, c.h), c.angle, c.expand, 1).size(), c.expected);
    }
    const cv::Mat cut = rotateImage(grey(400, 300), 30, false, 1);
    EXPECT_EQ(cut.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 0)) << "uncovered corners are black";
    // at() takes the row first: row 150, column 200 is the middle of the frame, which a turn about
    // the centre leaves covered.
    EXPECT_EQ(cut.at<cv::Vec3b>(150, 200), cv::Vec3b(200, 200, 200));
}

TEST(ImageGeometry, AnglesAreBroughtIntoHalfTurn) {
    cv::Mat src(60, 80, CV_8UC3);
    cv::randu(src, 0, 255);
    // Far from zero the whole turns must come off before the canvas is sized in single precision:
    // 1e9 + 10 degrees reads there as 1e9, which is 280 degrees, not 290.
    struct Case {
        double angle;
        double equivalent;
    };
    // 370 loses one turn and -190 gains one. 1e9 + 10 leaves 290 after whole turns, which is -70
    // in the half-turn range.
    for (const Case& c : {Case{370, 10}, Case{-190, 170}, Case{1e9 + 10, -70}, Case{-(1e9 + 10), 70}}) {
        const cv::Mat rotated = rotateImage(src, c.angle, true, 1);
        const cv::Mat expected = rotateImage(src, c.equivalent, true, 1);
        // Stops here on a mismatch, because subtracting images of different sizes would throw.
        ASSERT_EQ(rotated.size(), expected.size()) << c.angle;
        EXPECT_EQ(maxDifference(rotated, expected), 0) << c.angle;
    }
    // An angle this close to zero counts as no rotation, and the result shares the source's
    // buffer.
    EXPECT_EQ(rotateImage(src, 1e-7, true, 1).data, src.data);
}

TEST(ImageGeometry, CropRectInPixels) {
    EXPECT_EQ(computeCropRect(CropParams{0.1, 0.2, 0.5, 0.5}, {1000, 800}), cv::Rect(100, 160, 500, 400));
    // Column 999.9996 must not round to 1000, which lies outside the image, and a width of 0.001
    // pixel still gives one column. Here x + w exceeds 1 by 0.0000006 and is accepted, so the
    // check on the sum has a tolerance.
    EXPECT_EQ(computeCropRect(CropParams{0.9999996, 0, 0.000001, 1}, {1000, 800}), cv::Rect(999, 0, 1, 800));
    EXPECT_EQ(computeCropRect(CropParams{0, 0, 1, 1}, {3, 2}), cv::Rect(0, 0, 3, 2));
    // In turn: a sum of 1.1, a zero width, a negative start and a NaN height. NaN needs its own
    // case because ordered comparisons with it are false, so a test such as h <= 0 would let it
    // through.
    for (const CropParams& bad : {CropParams{0.6, 0, 0.5, 1}, CropParams{0, 0, 0, 1}, CropParams{-0.1, 0, 0.5, 1},
                                  CropParams{0, 0, 1, std::nan("")}}) {
        EXPECT_EQ(messageOf<std::invalid_argument>([&] { computeCropRect(bad, {10, 10}); }), "Invalid crop parameters");
    }
}

TEST(ImageGeometry, AllTransformsValidateSettingsEvenWithoutCrop) {
    const cv::Mat src = grey(100, 80);
    CropSettings settings;
    settings.crop = CropParams{0.5005, 0, 0.5, 1}; // x + w = 1.0005
    EXPECT_EQ(messageOf<std::invalid_argument>([&] { applyAllTransforms(src, settings, false); }),
              "Invalid crop settings");

    CropSettings threePoints;
    threePoints.perspective.enabled = true;
    threePoints.perspective.points = {{0, 0}, {1, 0}, {1, 1}};
    EXPECT_EQ(messageOf<std::invalid_argument>([&] { applyAllTransforms(src, threePoints, true); }),
              "Invalid crop settings");
    // Called directly, applyPerspective takes three points as nothing to do and hands back the
    // source; the refusal above comes from applyAllTransforms.
    EXPECT_EQ(applyPerspective(src, threePoints.perspective, 1).data, src.data);

    PerspectiveParams outside;
    outside.enabled = true;
    outside.points = {{0, 0}, {1.2, 0}, {1, 1}, {0, 1}};
    EXPECT_EQ(messageOf<std::invalid_argument>([&] { applyPerspective(src, outside, 1); }),
              "Invalid perspective parameters");

    EXPECT_EQ(messageOf<std::invalid_argument>([&] { applyAllTransforms(cv::Mat(), CropSettings{}, true); }),
              "Image is empty in applyAllTransforms");
    EXPECT_EQ(messageOf<std::invalid_argument>([&] { rotateImage(cv::Mat(), 5, true, 1); }),
              "Image is empty in rotateImage");
    // The points are out of range too, so this message shows that the empty image is checked
    // before them.
    EXPECT_EQ(messageOf<std::invalid_argument>([&] { applyPerspective(cv::Mat(), outside, 1); }),
              "Image is empty in applyPerspective");
}

TEST(ImageGeometry, AllTransformsShareSourceWhenNothingToDo) {
    const cv::Mat src = grey(100, 80);
    CropSettings settings;
    settings.rotation = 1e-7;
    // The result is the source's own buffer here, so a caller that draws into it would change the
    // source as well.
    EXPECT_EQ(applyAllTransforms(src, settings, true).data, src.data);
}

TEST(ImageGeometry, CropFollowsRotationAndPerspective) {
    cv::Mat src(80, 100, CV_8UC3);
    cv::randu(src, 0, 255);
    CropSettings settings;
    settings.rotation = 90;
    settings.crop = CropParams{0.25, 0.5, 0.5, 0.25};
    const cv::Mat result = applyAllTransforms(src, settings, true);
    // The crop is relative to the rotated 80 × 100 frame.
    EXPECT_EQ(result.size(), cv::Size(40, 25));
    const cv::Mat rotated = rotateImage(src, 90, true, 1);
    // 0.25 of 80 is column 20 and 0.5 of 100 is row 50; 0.5 of 80 and 0.25 of 100 give the size 40
    // x 25. Cropping before the turn would select other pixels.
    EXPECT_EQ(maxDifference(result, rotated(cv::Rect(20, 50, 40, 25))), 0);
    EXPECT_EQ(applyAllTransforms(src, settings, false).size(), cv::Size(80, 100));
}

TEST(ImageGeometry, IdentityPerspectiveKeepsImage) {
    cv::Mat src(60, 90, CV_8UC3);
    cv::randu(src, 0, 255);
    PerspectiveParams identity;
    identity.enabled = true;
    // The corners run clockwise from the top left: top right, bottom right, bottom left. The other
    // quadrilaterals here keep this order.
    identity.points = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const cv::Mat out = applyPerspective(src, identity, 1);
    // The full-frame quadrilateral is still warped into a new buffer, so one level of
    // interpolation error is allowed below.
    EXPECT_NE(out.data, src.data);
    EXPECT_LE(maxDifference(out, src), 1);
}

// Relative points are scaled by the size minus one, so in an image one pixel wide or high the four
// corners fall onto a line or a point and define no homography. The source comes back unchanged
// instead of an error.
TEST(ImageGeometry, PerspectiveOfSingleRowOrColumnKeepsImage) {
    PerspectiveParams quad;
    quad.enabled = true;
    quad.points = {{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}};
    for (const cv::Mat& thin : {grey(1, 50), grey(50, 1), grey(1, 1)}) {
        EXPECT_EQ(applyPerspective(thin, quad, 1).data, thin.data);
    }
}

TEST(ImageGeometry, PerspectiveStretchesQuadrilateralOverFrame) {
    // A white square in the middle; its corners as the quadrilateral fill the frame white.
    cv::Mat src(101, 101, CV_8UC3, cv::Scalar::all(0));
    // With 101 pixels a side, 0.25 and 0.75 land exactly on pixels 25 and 75, the first and last
    // white ones.
    src(cv::Rect(25, 25, 51, 51)).setTo(cv::Scalar::all(255));
    PerspectiveParams square;
    square.enabled = true;
    square.points = {{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75}};
    // Code 0 takes the nearest pixel, so no black from outside the square is blended into the
    // edges.
    const cv::Mat out = applyPerspective(src, square, 0);
    EXPECT_EQ(out.size(), src.size());
    // countNonZero needs a single channel, so reshape(1) lays the three channels out as 303
    // columns by 101 rows.
    EXPECT_EQ(cv::countNonZero(out.reshape(1) == 255), 101 * 101 * 3);
}

// The four-point homography warps as the calibration library's fitted one did, within one 8-bit
// step, for skewed quadrilaterals; a quadrilateral folded onto a line is refused as it was.
TEST(ImageGeometry, PerspectiveMatchesTheFittedHomography) {
    cv::Mat src(90, 120, CV_8UC3);
    cv::randu(src, 0, 255);
    const std::vector<std::vector<PerspectivePoint>> quads{{{0.1, 0.05}, {0.95, 0.2}, {0.8, 0.9}, {0.05, 0.7}},
                                                      {{0.3, 0.1}, {0.6, 0.1}, {1.0, 1.0}, {0.0, 1.0}},
                                                      {{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.4, 0.6}}};
    for (const auto& quad : quads) {
        PerspectiveParams perspective;
        perspective.enabled = true;
        perspective.points.assign(quad.begin(), quad.end());
        std::vector<cv::Point2f> from;
        for (const PerspectivePoint& point : quad) {
            // 119 and 89 are the last column and row of the 120 x 90 picture, so a relative 1.0 is
            // the last pixel's centre and not the edge beyond it.
            from.emplace_back(static_cast<float>(point.x * 119), static_cast<float>(point.y * 89));
        }
        const std::vector<cv::Point2f> to{{0, 0}, {119, 0}, {119, 89}, {0, 89}};
        // Method 0 fits all the points by least squares; the threshold, iteration count and
        // confidence after it matter to the robust methods only.
        const cv::Mat fitted = cv::findHomography(from, to, 0, 3.0, cv::noArray(), 2000, 0.995);
        for (const int interpolation : {0, 1, 2}) {
            cv::Mat expected;
            // The matrix maps the quadrilateral to the frame. Without the inverse-map flag
            // warpPerspective inverts it itself to look up source pixels.
            cv::warpPerspective(src, expected, fitted, src.size(), interpolationFlag(interpolation),
                                cv::BORDER_CONSTANT, cv::Scalar::all(0));
            const cv::Mat out = applyPerspective(src, perspective, interpolation);
            EXPECT_LE(std::max(maxDifference(out, expected), maxDifference(expected, out)), 1)
                << quad[0].x << "," << quad[0].y << " " << interpolation;
        }
    }
    PerspectiveParams folded;
    folded.enabled = true;
    // All four points lie on the diagonal. Each is within range, so validation passes and the
    // failure comes later, as a runtime_error instead of an invalid_argument.
    folded.points = {{0.0, 0.0}, {0.5, 0.5}, {1.0, 1.0}, {0.25, 0.25}};
    EXPECT_EQ(messageOf<std::runtime_error>([&] { applyPerspective(src, folded, 1); }),
              "Failed to compute homography matrix");
}

TEST(ImageGeometry, InterpolationCodes) {
    EXPECT_EQ(interpolationFlag(0), cv::INTER_NEAREST);
    EXPECT_EQ(interpolationFlag(1), cv::INTER_LINEAR);
    EXPECT_EQ(interpolationFlag(2), cv::INTER_CUBIC);
    // The codes are not OpenCV's own numbers: 3 there is INTER_AREA, so casting the code would
    // pick the wrong filter. Unknown codes such as 9 fall back to linear.
    EXPECT_EQ(interpolationFlag(3), cv::INTER_LANCZOS4);
    EXPECT_EQ(interpolationFlag(9), cv::INTER_LINEAR);
}

TEST(CoverCrop, ScalesToCoverAndCutsTheCentre) {
    // White columns 0..500 of 4000: after the 1/3 scale they end at column 167, and the
    // cut from column 166 leaves exactly one white column on the left.
    cv::Mat wide(3000, 4000, CV_8UC1, cv::Scalar(0));
    // colRange leaves out its end, so 501 makes columns 0 to 500 white.
    wide.colRange(0, 501).setTo(255);
    const cv::Mat cover = cropResizeCoverCrop(wide, 1000, 1000);
    ASSERT_EQ(cover.size(), cv::Size(1000, 1000));
    // Scaled column 166 covers source columns 498.1 to 501.1, about 96% white, so it comes near
    // 244 and not 255.
    EXPECT_GT(cover.at<uchar>(500, 0), 200);
    EXPECT_EQ(cover.at<uchar>(500, 1), 0);

    cv::Mat small(400, 500, CV_8UC3);
    cv::randu(small, 0, 255);
    cv::Mat upscaled;
    cv::resize(small, upscaled, {1250, 1000}, 0, 0, cv::INTER_LANCZOS4);
    // The larger ratio wins: 1000 / 400 = 2.5 gives 1250 x 1000, and half of the 250 spare
    // columns, 125, goes on the left.
    EXPECT_EQ(maxDifference(cropResizeCoverCrop(small, 1000, 1000), upscaled(cv::Rect(125, 0, 1000, 1000))), 0);

    cv::Mat almost(1000, 1001, CV_8UC3);
    cv::randu(almost, 0, 255);
    // The height already fits, so the scale is 1 and the pixels stay as they are. The one spare
    // column halves to 0 in integer division, so the cut drops the last column.
    EXPECT_EQ(maxDifference(cropResizeCoverCrop(almost, 1000, 1000), almost(cv::Rect(0, 0, 1000, 1000))), 0);
}

// A photo-like picture: smooth ramps, a fine texture and hard-edged blocks.
cv::Mat photo(int width, int height, int type = CV_8UC3) {
    cv::Mat image(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double ramp = static_cast<double>(x) / width, fall = static_cast<double>(y) / height;
            // Tiles of 97 x 61 pixels, of which each fifth along a row or column is a block.
            const bool block = (x / 97 + y / 61) % 5 == 0;
            image.at<cv::Vec3b>(y, x) =
                cv::Vec3b(cv::saturate_cast<uchar>(30 + 180 * ramp + 20 * std::sin(x * 0.3) * std::sin(y * 0.2)),
                          cv::saturate_cast<uchar>(block ? 235 : 50 + 150 * fall),
                          cv::saturate_cast<uchar>(240 - 170 * (ramp + fall) / 2));
        }
    }
    // 257 maps the 8-bit range exactly onto 16 bits: 255 x 257 = 65535.
    if (type == CV_16UC3) image.convertTo(image, CV_16UC3, 257.0);
    return image;
}

// The cover crop as the whole image scaled first, then cut.
cv::Mat scaledWholeThenCut(const cv::Mat& src, int tw, int th) {
    // The larger ratio makes both sides reach the target; the smaller would leave one short.
    const float scale = std::max(static_cast<float>(tw) / src.cols, static_cast<float>(th) / src.rows);
    const cv::Size scaled(static_cast<int>(std::round(src.cols * scale)), static_cast<int>(std::round(src.rows * scale)));
    cv::Mat whole;
    cv::resize(src, whole, scaled, 0, 0, scale < 1.0f ? cv::INTER_AREA : cv::INTER_LANCZOS4);
    // clone() copies the cut out, so the scaled whole is freed on return instead of being kept
    // alive by a view.
    return whole(cv::Rect((scaled.width - tw) / 2, (scaled.height - th) / 2, tw, th)).clone();
}

TEST(CoverCrop, OrdinaryImagesGiveTheWholeImageScaledAndCutWithinOneLevel) {
    struct Case {
        cv::Size source, target;
        int type;
    };
    for (const Case& c : {Case{{4000, 3000}, {1000, 1000}, CV_8UC3}, Case{{6000, 4000}, {1000, 1000}, CV_8UC3},
                          Case{{3000, 4000}, {1000, 1000}, CV_8UC3}, Case{{5000, 3000}, {1000, 1000}, CV_8UC3},
                          Case{{3000, 1000}, {1000, 1000}, CV_8UC3}, Case{{500, 400}, {1000, 1000}, CV_8UC3},
                          Case{{1001, 1000}, {1000, 1000}, CV_8UC3}, Case{{640, 480}, {200, 150}, CV_8UC3},
                          Case{{2400, 1600}, {1000, 1000}, CV_16UC3}, Case{{333, 777}, {256, 256}, CV_16UC3}}) {
        SCOPED_TRACE(testing::Message() << c.source << " to " << c.target);
        const cv::Mat src = photo(c.source.width, c.source.height, c.type);
        const cv::Mat cover = cropResizeCoverCrop(src, c.target.width, c.target.height);
        ASSERT_EQ(cover.size(), c.target);
        ASSERT_EQ(cover.type(), src.type());
        // One 8-bit level is 257 in the 16-bit pictures.
        const double level = c.type == CV_16UC3 ? 257.0 : 1.0;
        EXPECT_LE(cv::norm(cover, scaledWholeThenCut(src, c.target.width, c.target.height), cv::NORM_INF), level);
    }
}

// Scaling the whole of a long thin image first made 1,024,063 × 1000 of 16385 × 16 (minutes and
// gigabytes); only the kept part is scaled now. The picture is the source's middle, scaled.
TEST(CoverCrop, ExtremeShapesScaleOnlyTheKeptPart) {
    for (const cv::Size size : {cv::Size(16385, 16), cv::Size(16, 16385), cv::Size(1, 10000), cv::Size(10000, 1),
                                cv::Size(3, 3), cv::Size(1, 1), cv::Size(6000, 4000), cv::Size(2000, 16)}) {
        SCOPED_TRACE(testing::Message() << size);
        const cv::Mat src = photo(size.width, size.height);
        cv::Mat cover;
        {
            // The source is made before the watch starts, as 6000 x 4000 alone takes 72 MB against
            // the limit of 12 MB, four times the result.
            test::LargestMatAllocation watch;
            cover = cropResizeCoverCrop(src, 1000, 1000);
            // At most a few times the result: the kept part with its margin, and the result itself.
            EXPECT_LE(watch.bytes(), 4u * 1000 * 1000 * 3);
        }
        ASSERT_EQ(cover.size(), cv::Size(1000, 1000));
        // The centre of the result is the source's centre.
        const cv::Vec3b middle = src.at<cv::Vec3b>(size.height / 2, size.width / 2);
        const cv::Vec3b centre = cover.at<cv::Vec3b>(500, 500);
        // The tolerance is wide because the centres need not meet on one pixel: with 16 source
        // rows, result row 500 falls about halfway between rows 7 and 8, while middle is row 8.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(centre[k], middle[k], 40) << "channel " << k;
    }
}

TEST(CoverCrop, RejectsEmptySourceAndNonPositiveTarget) {
    EXPECT_EQ(messageOf<std::invalid_argument>([] { cropResizeCoverCrop(cv::Mat(), 10, 10); }),
              "cropResizeCoverCrop: empty source image");
    // The message contains U+2011, a non-breaking hyphen, so typing an ordinary hyphen here would
    // fail the comparison.
    EXPECT_EQ(messageOf<std::invalid_argument>([] { cropResizeCoverCrop(grey(10, 10), 0, 10); }),
              "cropResizeCoverCrop: non\u2011positive target size");
    EXPECT_EQ(messageOf<std::invalid_argument>([] { cropResizeCoverCrop(grey(10, 10), 10, -1); }),
              "cropResizeCoverCrop: non\u2011positive target size");
}

} // namespace
} // namespace lumivant
