// The built-in working spaces against colours worked out here from each space's published
// primaries, white point and transfer curve: sRGB values are linearised, taken to XYZ, adapted
// between white points with the (linear) Bradford transform where the whites differ, taken
// into the target space's RGB and encoded with its curve. Little CMS only runs the profiles
// under test; the expected values never come from it.
#include "imaging/IccManager.h"
#include "imaging/IccTransform.h"

#include "IccTestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <functional>

namespace lumivant {
namespace {

struct Chromaticity {
    double x;
    double y;
};

constexpr Chromaticity kD65{0.3127, 0.3290};
constexpr Chromaticity kD50{0.3457, 0.3585};

// Encoded value (0 … 1) from linear light, and back.
using Curve = std::function<double(double)>;

double srgbDecode(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double srgbEncode(double l) { return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055; }
// ROMM RGB (ISO 22028-2): gamma 1.8 with a linear segment of slope 16 below 1/512 linear.
double rommEncode(double l) { return l < 1.0 / 512.0 ? 16.0 * l : std::pow(l, 1.0 / 1.8); }
Curve gammaEncode(double gamma) {
    return [gamma](double l) { return std::pow(l, 1.0 / gamma); };
}

struct Space {
    const char* name;
    Chromaticity red, green, blue, white;
    Curve encode;
};

const std::vector<Space>& builtinSpaces() {
    static const std::vector<Space> spaces{
        {"sRGB IEC61966-2.1", {0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, kD65, srgbEncode},
        {"Adobe RGB (1998)", {0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}, kD65, gammaEncode(563.0 / 256.0)},
        {"ProPhoto RGB", {0.7347, 0.2653}, {0.1596, 0.8404}, {0.0366, 0.0001}, kD50, rommEncode},
        {"Display P3", {0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, kD65, srgbEncode},
        {"Beta RGB", {0.6888, 0.3112}, {0.1986, 0.7551}, {0.1265, 0.0352}, kD50, gammaEncode(2.2)},
    };
    return spaces;
}

cv::Vec3d xyzOf(Chromaticity c) { return {c.x / c.y, 1.0, (1.0 - c.x - c.y) / c.y}; }

// Linear RGB → XYZ: the primaries' XYZ columns scaled so that RGB 1, 1, 1 is the white.
cv::Matx33d rgbToXyz(const Space& s) {
    const cv::Vec3d r = xyzOf(s.red), g = xyzOf(s.green), b = xyzOf(s.blue);
    const cv::Matx33d primaries(r[0], g[0], b[0], r[1], g[1], b[1], r[2], g[2], b[2]);
    const cv::Vec3d scale = primaries.inv() * xyzOf(s.white);
    return primaries * cv::Matx33d::diag(scale);
}

// Von Kries scaling in the Bradford cone space from one white to another.
cv::Matx33d bradford(Chromaticity from, Chromaticity to) {
    const cv::Matx33d cones(0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296);
    const cv::Vec3d source = cones * xyzOf(from), target = cones * xyzOf(to);
    const cv::Matx33d scale =
        cv::Matx33d::diag(cv::Vec3d(target[0] / source[0], target[1] / source[1], target[2] / source[2]));
    return cones.inv() * scale * cones;
}

// An 8-bit sRGB colour (R, G, B) in the target space, 8-bit, clipped to its gamut.
cv::Vec3b expectedFromSrgb(cv::Vec3b rgb, const Space& target) {
    const Space& srgb = builtinSpaces().front();
    const cv::Vec3d linear(srgbDecode(rgb[0] / 255.0), srgbDecode(rgb[1] / 255.0), srgbDecode(rgb[2] / 255.0));
    const cv::Vec3d out = rgbToXyz(target).inv() * bradford(srgb.white, target.white) * rgbToXyz(srgb) * linear;
    cv::Vec3b encoded;
    for (int c = 0; c < 3; ++c)
        encoded[c] = static_cast<uchar>(std::lround(255.0 * target.encode(std::clamp(out[c], 0.0, 1.0))));
    return encoded;
}

TEST(IccBuiltinProfiles, SrgbColoursLandOnTheirPublishedValuesInEverySpace) {
    const IccManager icc(test::builtinIccDir().string(), {});
    // R, G, B: black, white, mid grey, a dark grey on the toe of the curves, the primaries.
    const std::vector<cv::Vec3b> colours{{0, 0, 0},   {255, 255, 255}, {128, 128, 128}, {20, 20, 20},
                                         {255, 0, 0}, {0, 255, 0},     {0, 0, 255}};
    cv::Mat bgr(1, static_cast<int>(colours.size()), CV_8UC3);
    for (std::size_t i = 0; i < colours.size(); ++i)
        bgr.at<cv::Vec3b>(0, static_cast<int>(i)) = {colours[i][2], colours[i][1], colours[i][0]};

    for (const Space& space : builtinSpaces()) {
        SCOPED_TRACE(space.name);
        const IccProfileHandle target = icc.findBuiltinProfile(space.name);
        ASSERT_NE(target, nullptr);
        cv::Mat out;
        // Through a second registry's sRGB handle, so that sRGB → sRGB runs a real transform too.
        const IccManager source(test::builtinIccDir().string(), {});
        ASSERT_TRUE(iccTransformParallel(bgr, source.defaultProfile(), out, target));
        for (std::size_t i = 0; i < colours.size(); ++i) {
            const cv::Vec3b got = out.at<cv::Vec3b>(0, static_cast<int>(i));
            const cv::Vec3b expected = expectedFromSrgb(colours[i], space);
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(got[2 - c], expected[c], 1) << "sRGB " << cv::Vec3i(colours[i]) << " channel "
                                                        << "RGB"[c] << ": expected " << cv::Vec3i(expected)
                                                        << ", got RGB " << cv::Vec3i(got[2], got[1], got[0]);
            }
        }
    }
}

} // namespace
} // namespace lumivant
