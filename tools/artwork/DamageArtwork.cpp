/*
 * Draws one mark of film damage (dust, hair or scratches) and returns it as an RGB PNG.
 * draw_damage seeds a Random from kind, size and number, lets one drawing function fill a grey
 * float image, then sets its brightness, may tint it and encodes it. Dust and hairs are drawn on
 * an enlarged canvas and shrunk; scratches are computed at final size. One Random is handed by
 * reference through the whole drawing, so the order of draws is part of the picture: adding or
 * removing one changes what is drawn after it.
 */
#include "DamageArtwork.h"

#include "RunPngWriter.h"
#include "overscan/DamageFormats.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace lumivant::artwork {

namespace {

using damage_formats::kKinds;

constexpr double kTau = 2.0 * std::numbers::pi;

// The engine's number sequence is fixed by the C++ standard, but the distributions' algorithms are
// not, so another standard library may give other pictures for the same seed.
class Random {
public:
    explicit Random(std::uint64_t seed) : engine_(seed) {}
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(engine_); }
    // The distribution is built anew for each call, so it keeps no spare value between calls and
    // the engine holds the whole state.
    double normal(double sigma) { return std::normal_distribution<double>(0.0, sigma)(engine_); }
    // Uses up a draw whether or not it succeeds. A p of 0 never succeeds, as no draw is below 0.
    bool chance(double p) { return uniform(0.0, 1.0) < p; }
    // Both ends are included: integer(3, 9) can return 9.
    int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine_); }

private:
    std::mt19937_64 engine_;
};

// Smooth 1-D value noise in [-1, 1] over [0, length], knots every `spacing`.
class Noise1D {
public:
    // The three extra knots leave a right-hand neighbour for positions up to `length`. Length 100
    // with spacing 30 gives 3 + 3 = 6 knots, and at(100) reads knots 3 and 4. Spacing must be
    // above zero.
    Noise1D(Random& random, double length, double spacing) : spacing_(spacing) {
        const int knots = static_cast<int>(length / spacing) + 3;
        for (int i = 0; i < knots; ++i) {
            values_.push_back(random.uniform(-1.0, 1.0));
        }
    }
    // Negative positions read the first knot, and the cap at size - 2 keeps values_[i + 1] inside
    // the vector. The callers stay within `length`, where t lies in [0, 1) and the result
    // therefore between two knots.
    double at(double s) const {
        const double u = std::max(0.0, s / spacing_);
        const auto i = std::min(static_cast<std::size_t>(u), values_.size() - 2);
        const double t = u - static_cast<double>(i);
        // This weight is flat at both ends, so the curve passes the knots without a kink: t 0.25
        // gives 0.156, t 0.5 gives 0.5.
        const double smooth = t * t * (3.0 - 2.0 * t);
        return values_[i] + (values_[i + 1] - values_[i]) * smooth;
    }

private:
    double spacing_;
    std::vector<double> values_;
};

// Fixed-point points for OpenCV's sub-pixel drawing.
constexpr int kShift = 4;
// Coordinates become sixteenths of a pixel: 10.3 turns into 165, which OpenCV reads as 10.3125.
// Drawing calls must be given kShift along with such points.
cv::Point fixed(double x, double y) {
    return {static_cast<int>(std::lround(x * (1 << kShift))), static_cast<int>(std::lround(y * (1 << kShift)))};
}

// Overwrites the pixels under it instead of adding, so the disc drawn last wins. The radius is at
// least one sixteenth of a pixel.
void disc(cv::Mat& canvas, double x, double y, double radius, double value) {
    cv::circle(canvas, fixed(x, y), std::max(1, static_cast<int>(std::lround(radius * (1 << kShift)))),
               cv::Scalar(value), cv::FILLED, cv::LINE_8, kShift);
}

// An irregular speck: a polygon whose radius wanders around an ellipse at several scales (lumpy
// outline, finer ragged edge), kept inside `max_radius`.
void speck(cv::Mat& canvas, Random& random, double cx, double cy, double radius, double max_radius, double value) {
    // More corners for larger specks, within bounds: radius 20 gives 24, radius 5 is raised to 14
    // and radius 60 is cut to 64.
    const int vertices = std::clamp(static_cast<int>(radius * 1.2), 14, 64);
    const double stretch = random.uniform(1.0, 1.8), turn = random.uniform(0.0, kTau);
    Noise1D lumps(random, kTau, kTau / random.integer(3, 6));
    Noise1D ragged(random, kTau, kTau / random.integer(12, 24));
    std::vector<cv::Point> polygon;
    for (int i = 0; i < vertices; ++i) {
        const double a = kTau * i / vertices;
        // The three wobbles add up to at most 0.42, so r stays between 0.58 and 1.42 times the
        // radius and cannot become negative.
        const double r = radius * (1.0 + 0.28 * lumps.at(a) + 0.1 * ragged.at(a) + random.uniform(-0.04, 0.04));
        // Stretched before it is turned, so the long axis points along `turn`.
        double x = r * std::cos(a) * stretch, y = r * std::sin(a);
        const double rx = x * std::cos(turn) - y * std::sin(turn), ry = x * std::sin(turn) + y * std::cos(turn);
        // A corner too far out is pulled back along its own direction: at distance 50 with a limit
        // of 40, k is 0.8. The distance is measured from the speck's centre, not the canvas
        // centre. A corner exactly on the centre would divide by zero, hence the test.
        const double length = std::hypot(rx, ry), limit = std::min(length, max_radius);
        const double k = length > 0 ? limit / length : 0.0;
        polygon.push_back(fixed(cx + rx * k, cy + ry * k));
    }
    cv::fillPoly(canvas, std::vector<std::vector<cv::Point>>{polygon}, cv::Scalar(value), cv::LINE_8, kShift);
}

// Uneven density across a particle: smooth noise at two scales in [1 - depth, 1].
cv::Mat density(Random& random, int size, double depth) {
    // A few random cells enlarged to the full size give soft blotches; the fewer the cells, the
    // larger the blotches.
    auto layer = [&](int cells) {
        cv::Mat coarse(cells, cells, CV_32F);
        for (int y = 0; y < cells; ++y) {
            for (int x = 0; x < cells; ++x) {
                coarse.at<float>(y, x) = static_cast<float>(random.uniform(0.0, 1.0));
            }
        }
        cv::Mat fine;
        cv::resize(coarse, fine, cv::Size(size, size), 0, 0, cv::INTER_CUBIC);
        return fine;
    };
    cv::Mat noise = layer(random.integer(3, 6)) * 0.65 + layer(random.integer(9, 16)) * 0.35;
    // Maps noise 0 to 1 - depth and noise 1 to 1: with depth 0.25 the darkest spot keeps 0.75 of
    // its brightness.
    cv::Mat result = 1.0 - depth + depth * noise;
    // Cubic enlargement can overshoot the range of its cells, so the result is cut back to [0, 1].
    return cv::max(cv::min(result, 1.0), 0.0);
}

// A stroke of varying width along `points`, brighter rim and, when wide, a slightly darker core:
// how a hair or fibre looks with light shining through it.
void stroke(cv::Mat& canvas, Random& random, const std::vector<cv::Point2d>& points, double width, double value,
            double scale) {
    // The noise runs over point indices, not pixels. With the half-pixel steps of curve(), a
    // spacing of 20 to 80 means 10 to 40 pixels before any shrinking.
    Noise1D thickness(random, static_cast<double>(points.size()), random.uniform(20.0, 80.0));
    Noise1D brightness(random, static_cast<double>(points.size()), random.uniform(10.0, 50.0));
    const double n = static_cast<double>(points.size());
    // The scale cancels out, so this asks whether the width exceeds 1.8 output pixels. The chance
    // is drawn only for such strokes, so a narrow one leaves the random sequence untouched.
    const bool hollow = width * scale > 1.8 * scale && random.chance(0.7);
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Runs from 0 to 1 along the stroke; the lower bound of 1 avoids dividing by zero for a
        // single point.
        const double t = static_cast<double>(i) / std::max(1.0, n - 1.0);
        // Rises from 0 to 1 over the first 12 percent and falls again over the last: t 0.06 gives
        // 0.5. The ends then keep 35 percent of the width and half the brightness.
        const double taper = std::min(1.0, std::min(t, 1.0 - t) / 0.12);
        const double w = width * (0.75 + 0.25 * thickness.at(static_cast<double>(i))) * (0.35 + 0.65 * taper);
        const double v = value * (0.78 + 0.22 * brightness.at(static_cast<double>(i))) * (0.5 + 0.5 * taper);
        // Points and width are in output pixels; `scale` takes them to the enlarged canvas. The
        // factor 0.5 turns a width into a radius.
        disc(canvas, points[i].x * scale, points[i].y * scale, 0.5 * w * scale, v);
    }
    // The core needs a pass of its own after the whole rim is drawn. In one loop, the next point's
    // larger disc would paint over the core just drawn.
    if (hollow) {
        for (std::size_t i = 0; i < points.size(); ++i) {
            const double t = static_cast<double>(i) / std::max(1.0, n - 1.0);
            const double taper = std::min(1.0, std::min(t, 1.0 - t) / 0.12);
            const double v = value * 0.72 * (0.78 + 0.22 * brightness.at(static_cast<double>(i))) * (0.5 + 0.5 * taper);
            // A radius of 0.16 against the rim's 0.5 makes the core about a third of the full
            // width, shrinking towards the ends.
            disc(canvas, points[i].x * scale, points[i].y * scale, 0.16 * width * scale * taper, v);
        }
    }
}

// A wandering curve of the given length starting at (x, y), step 0.5 pixel.
std::vector<cv::Point2d> curve(Random& random, double x, double y, double length, double curl) {
    std::vector<cv::Point2d> points;
    double heading = random.uniform(0.0, kTau);
    double bend = random.uniform(-curl, curl);
    constexpr double step = 0.5;
    for (double s = 0; s < length; s += step) {
        points.emplace_back(x, y);
        heading += bend * step + random.normal(0.01);
        bend += random.normal(curl * 0.04);
        // Limits how tightly the curve can turn, so the random walk of `bend` cannot wind it into
        // a knot. With curl 0.1 the bend stays within 0.32 radians per pixel.
        bend = std::clamp(bend, -3.0 * curl - 0.02, 3.0 * curl + 0.02);
        x += std::cos(heading) * step;
        y += std::sin(heading) * step;
    }
    return points;
}

// Moves and, when needed, shrinks `points` so that they lie inside the square [lo, hi]^2.
void fit_inside(std::vector<cv::Point2d>& points, double lo, double hi) {
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (const auto& p : points) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    const double span = std::max(x1 - x0, y1 - y0);
    // Shrinks but never enlarges: a span of 92 in a square of 46 gives 0.5, a span of 30 gives 1.
    const double k = span > hi - lo ? (hi - lo) / span : 1.0;
    // The middle of the bounding box always goes to the middle of the square, even for a curve
    // that already fits, so where the curve started does not matter.
    const double cx = 0.5 * (x0 + x1), cy = 0.5 * (y0 + y1), mid = 0.5 * (lo + hi);
    for (auto& p : points) {
        p.x = mid + (p.x - cx) * k;
        p.y = mid + (p.y - cy) * k;
    }
}

cv::Mat downsample(const cv::Mat& canvas, int width, int height) {
    cv::Mat small;
    // INTER_AREA averages the canvas pixels behind each output pixel, which smooths the hard edges
    // the LINE_8 drawing leaves.
    cv::resize(canvas, small, cv::Size(width, height), 0, 0, cv::INTER_AREA);
    return small;
}

cv::Mat draw_dust(Random& random, int size) {
    // Small patches get the finer canvas: size 32 is drawn at 128, and so is size 64.
    const int ss = size <= 32 ? 4 : 2;
    cv::Mat canvas = cv::Mat::zeros(size * ss, size * ss, CV_32F);
    const double s = size * ss, c = 0.5 * s;
    const double limit = 0.38 * s;
    // One draw chooses the form: 42 percent single particles, 20 percent clumps, 25 percent fibres
    // and 13 percent grit.
    const double kind = random.uniform(0.0, 1.0);
    // The power 1.6 favours small values: a middle draw of 0.5 becomes 0.33, a radius of about
    // 0.10 of the canvas, while the largest is 0.215.
    if (kind < 0.42) {
        // One particle: most are small, a few fill the patch; often a denser core.
        const double r = s * std::pow(random.uniform(0.0, 1.0), 1.6) * 0.17 + s * 0.045;
        const double x = c + random.uniform(-0.05, 0.05) * s, y = c + random.uniform(-0.05, 0.05) * s;
        const double value = random.uniform(0.6, 0.9);
        speck(canvas, random, x, y, r, limit, value);
        if (random.chance(0.35)) {
            // A denser lump inside, its edge softened so that it does not read as a second outline.
            cv::Mat core = cv::Mat::zeros(canvas.size(), CV_32F);
            speck(core, random, x + random.uniform(-0.3, 0.3) * r, y + random.uniform(-0.3, 0.3) * r,
                  r * random.uniform(0.3, 0.6), limit, value * random.uniform(0.15, 0.3));
            // The lump has a canvas of its own so that this blur leaves the particle's outline
            // sharp. An empty kernel size lets OpenCV derive it from sigma.
            cv::GaussianBlur(core, core, cv::Size(0, 0), 0.15 * r);
            // The sum may pass 1, which is allowed here: draw_damage divides by the peak later.
            canvas += core;
        }
    } else if (kind < 0.62) {
        // A clump of grains.
        const int grains = random.integer(3, 9);
        const double spread = random.uniform(0.08, 0.24) * s;
        for (int i = 0; i < grains; ++i) {
            // The square root spreads the grains evenly over the disc; without it they would crowd
            // at the centre.
            const double a = random.uniform(0.0, kTau), d = spread * std::sqrt(random.uniform(0.0, 1.0));
            speck(canvas, random, c + d * std::cos(a), c + d * std::sin(a), s * random.uniform(0.02, 0.07), limit,
                  random.uniform(0.45, 1.0));
        }
    } else if (kind < 0.87) {
        // A lint fibre: short, curly, of varying width.
        const double length = size * random.uniform(0.35, 1.2);
        // Curl is divided by the patch size because length grows with it, so the total turning is
        // alike in small and large patches.
        auto points = curve(random, 0.5 * size, 0.5 * size, length, random.uniform(1.0, 6.0) / size);
        fit_inside(points, 0.14 * size, 0.86 * size);
        stroke(canvas, random, points, std::max(0.6, size * random.uniform(0.012, 0.035)), random.uniform(0.6, 1.0), ss);
    } else {
        // Fine grit: a few tiny points.
        const int points = random.integer(1, 4);
        for (int i = 0; i < points; ++i) {
            // At least 1.2 output pixels in radius, so a grain is not averaged away when the
            // canvas shrinks.
            speck(canvas, random, c + random.uniform(-0.2, 0.2) * s, c + random.uniform(-0.2, 0.2) * s,
                  std::max(1.2 * ss, s * random.uniform(0.015, 0.04)), limit, random.uniform(0.6, 1.0));
        }
    }
    // The density image must match the canvas in size and type for mul(), hence s and not the
    // patch size.
    canvas = canvas.mul(density(random, static_cast<int>(s), random.uniform(0.25, 0.6)));
    cv::Mat small = downsample(canvas, size, size);
    // A slight halo of scattered light around some particles.
    if (random.chance(0.35)) {
        cv::Mat halo;
        cv::GaussianBlur(small, halo, cv::Size(0, 0), random.uniform(1.0, 2.5) * std::max(1.0, size / 64.0));
        // Taking the maximum lets the halo fill the darker surroundings without brightening the
        // particle itself.
        small = cv::max(small, halo * random.uniform(0.3, 0.6));
    }
    const double sigma = random.uniform(0.35, 0.75) * std::max(1.0, size / 64.0);
    cv::GaussianBlur(small, small, cv::Size(0, 0), sigma);
    // Blur and halo tails fade out before the border, which stays black.
    const double ramp = std::max(1.0, 0.06 * size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Distance from the pixel's centre to the nearest border. At size 64 the outermost
            // pixel has 0.5 and becomes black, the next has 1.5 and keeps 13 percent, and from
            // 4.84 on the value is unchanged.
            const double edge = std::min({x + 0.5, y + 0.5, size - x - 0.5, size - y - 0.5});
            small.at<float>(y, x) *= static_cast<float>(std::clamp((edge - 1.0) / ramp, 0.0, 1.0));
        }
    }
    return small;
}

cv::Mat draw_hair(Random& random, int size) {
    const int ss = size <= 64 ? 3 : 2;
    cv::Mat canvas = cv::Mat::zeros(size * ss, size * ss, CV_32F);
    const bool curly = random.chance(0.25);
    const double length = size * random.uniform(0.6, curly ? 2.2 : 1.25);
    const double curl = curly ? random.uniform(4.0, 10.0) / size : random.uniform(0.3, 2.5) / size;
    auto points = curve(random, 0.5 * size, 0.5 * size, length, curl);
    // Leaves 8 percent free on each side, about 5 pixels at size 64. A long curly hair may span
    // more than the patch and is shrunk to this square.
    fit_inside(points, 0.08 * size, 0.92 * size);
    // Width grows with the square root of the size: a patch of 256 gets hairs twice as wide as one
    // of 64, not four times.
    const double width = random.uniform(0.7, 1.5) * std::sqrt(size / 64.0);
    stroke(canvas, random, points, width, random.uniform(0.65, 1.0), ss);
    if (random.chance(0.12)) {
        // A second, finer strand beside the first.
        auto other = curve(random, 0.5 * size, 0.5 * size, length * random.uniform(0.3, 0.8), curl);
        fit_inside(other, 0.12 * size, 0.88 * size);
        stroke(canvas, random, other, width * 0.6, random.uniform(0.4, 0.8), ss);
    }
    cv::Mat small = downsample(canvas, size, size);
    cv::GaussianBlur(small, small, cv::Size(0, 0), random.uniform(0.35, 0.6));
    return small;
}

cv::Mat draw_scratches(Random& random, int width, int height) {
    cv::Mat image = cv::Mat::zeros(height, width, CV_32F);
    // The second chance applies to the remaining 40 percent, so one, two and three lines come up
    // in 60, 30 and 10 percent of cases.
    const int lines = random.chance(0.6) ? 1 : (random.chance(0.75) ? 2 : 3);
    const double scale = std::sqrt(width / 128.0);
    const double centre = width * random.uniform(0.38, 0.62);
    for (int line = 0; line < lines; ++line) {
        const double x0 = centre + (line == 0 ? 0.0 : random.uniform(-0.14, 0.14) * width);
        const double lw = std::max(0.5, random.uniform(0.5, 2.2) * scale);
        const double peak = random.uniform(0.4, 1.0);
        const double slope = random.uniform(-2.0, 2.0) * scale;
        Noise1D drift(random, height, random.uniform(60.0, 300.0));
        Noise1D flicker(random, height, random.uniform(4.0, 24.0));
        Noise1D gaps(random, height, random.uniform(30.0, 160.0));
        // The noise never exceeds 1, so a level of 2.0 means a scratch without gaps.
        const double gap_level = random.chance(0.5) ? random.uniform(0.3, 0.7) : 2.0; // some scratches break up
        const double lead = height * random.uniform(0.05, 0.18), tail = height * random.uniform(0.05, 0.18);
        for (int y = 0; y < height; ++y) {
            const double fade = std::clamp(std::min(y / lead, (height - 1 - y) / tail), 0.0, 1.0);
            double v = peak * fade * fade * (0.72 + 0.28 * flicker.at(y));
            const double g = gaps.at(y);
            if (g > gap_level) {
                // Fades out instead of cutting off: noise 0.1 above the level leaves 60 percent,
                // and 0.25 above leaves nothing.
                v *= std::max(0.0, 1.0 - (g - gap_level) * 4.0);
            }
            if (v <= 0.0) {
                continue;
            }
            // The lean is measured from mid-height, so a slope moves the top and the bottom in
            // opposite directions and the middle stays near x0.
            const double xc = x0 + slope * (y / static_cast<double>(height) - 0.5) + 1.2 * scale * drift.at(y);
            const double a = xc - 0.5 * lw, b = xc + 0.5 * lw;
            for (int x = std::max(0, static_cast<int>(std::floor(a))); x <= std::min(width - 1, static_cast<int>(b)); ++x) {
                // The share of the pixel that the line covers, which gives smooth edges without an
                // enlarged canvas. A line from 10.3 to 11.8 gives pixel 10 a share of 0.7 and
                // pixel 11 a share of 0.8.
                const double cover = std::max(0.0, std::min<double>(x + 1, b) - std::max<double>(x, a));
                float& pixel = image.at<float>(y, x);
                // Lines that cross keep the brighter value instead of adding up.
                pixel = std::max(pixel, static_cast<float>(v * cover));
            }
        }
    }
    // A faint glow around the scratch, as light scatters at the torn emulsion edge.
    cv::Mat glow;
    cv::GaussianBlur(image, glow, cv::Size(0, 0), 1.6 * scale, 0.6);
    image = image + glow * random.uniform(0.15, 0.45);
    cv::GaussianBlur(image, image, cv::Size(0, 0), 0.35, 0.5);
    return image;
}

std::uint64_t damage_seed(std::size_t kind, std::size_t size, std::size_t number) {
    // Multiplication binds before ^, so three separate products are mixed, and unsigned overflow
    // simply wraps. The offsets keep an index of 0 from cancelling its constant. Changing any
    // number here redraws the marks.
    return 0xd1b54a32d192ed03ULL * (kind + 3) ^ 0xaef17502108ef2d9ULL * (size + 17) ^ 0x2545f4914f6cdd1dULL * (number + 1);
}

} // namespace

std::vector<std::uint8_t> draw_damage(std::size_t kind, std::size_t size, std::size_t number) {
    // Dust and hair are drawn as w by w squares, yet the encoder is given w and h, so the sizes of
    // those two kinds must be square.
    const auto [w, h] = kKinds.at(kind).sizes.at(size);
    Random random(damage_seed(kind, size, number));
    cv::Mat grey;
    double tint_chance = 0.0;
    switch (kind) {
    case damage_formats::kDust:
        grey = draw_dust(random, w);
        tint_chance = 0.015;
        break;
    case damage_formats::kHairs:
        grey = draw_hair(random, w);
        tint_chance = 0.345;
        break;
    default:
        grey = draw_scratches(random, w, h);
        tint_chance = 0.01;
        break;
    }
    // Every mark reaches a visible brightness; how bright varies from mark to mark.
    double peak = 0.0;
    cv::minMaxLoc(grey, nullptr, &peak);
    // An entirely black image is left as it is, since there is no peak to divide by. Otherwise the
    // brightest pixel lands between 0.5 and 1.0.
    if (peak > 0.0) {
        grey *= random.uniform(0.5, 1.0) / peak;
    }
    // Most marks are neutral; some carry a slight warm or cool cast (channels at most 34 apart).
    cv::Scalar factors(1.0, 1.0, 1.0); // red, green, blue
    if (random.chance(tint_chance)) {
        const double t = random.uniform(0.04, 0.12);
        // With t 0.1 the warm cast is 1, 0.95, 0.9 and the cool one 0.9, 0.96, 1. Factors never
        // exceed 1, so a cast darkens channels and cannot overflow them.
        factors = random.chance(0.6) ? cv::Scalar(1.0, 1.0 - 0.5 * t, 1.0 - t) : cv::Scalar(1.0 - t, 1.0 - 0.4 * t, 1.0);
    }
    cv::Mat grey8;
    grey.convertTo(grey8, CV_8U, 255.0);
    cv::Mat channels[3];
    for (int c = 0; c < 3; ++c) {
        grey8.convertTo(channels[c], CV_8U, factors[c]);
    }
    cv::Mat rgb;
    // The channels are merged as red, green, blue, not in OpenCV's customary blue-first order,
    // because the encoder is handed RGB. merge allocates the image as one unbroken block, so a
    // single pointer covers all its rows.
    cv::merge(channels, 3, rgb);
    return encode_rgb_png(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), rgb.ptr<std::uint8_t>());
}

} // namespace lumivant::artwork
