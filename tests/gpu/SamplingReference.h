#pragma once
// The reads and filters of the OpenCL program written out on host images, from their formulas,
// so that kernels can be checked on non-constant images against values computed apart from the
// code under test.
#include "TextureTestUtils.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace lumivant::test {

// A texel read with integer coordinates clamped to the edge.
inline Texel clampedTexel(const HostImage& image, long x, long y) {
    return image.at(static_cast<std::uint64_t>(std::clamp<long>(x, 0, static_cast<long>(image.width) - 1)),
                    static_cast<std::uint64_t>(std::clamp<long>(y, 0, static_cast<long>(image.height) - 1)));
}

inline Texel weighted(const std::vector<std::pair<double, Texel>>& terms) {
    Texel sum{};
    for (const auto& [weight, texel] : terms)
        for (int c = 0; c < 4; ++c)
            sum[c] += static_cast<float>(weight * texel[c]);
    return sum;
}

// The program's bilinear read at pixel coordinates: the point moved by -0.1 texel, the four
// neighbours read clamped and mixed by the fractions.
inline Texel shiftedBilinear(const HostImage& image, double x, double y) {
    const double px = x - 0.1, py = y - 0.1;
    const long i = static_cast<long>(std::floor(px)), j = static_cast<long>(std::floor(py));
    const double fx = px - std::floor(px), fy = py - std::floor(py);
    return weighted({{(1 - fx) * (1 - fy), clampedTexel(image, i, j)},
                     {fx * (1 - fy), clampedTexel(image, i + 1, j)},
                     {(1 - fx) * fy, clampedTexel(image, i, j + 1)},
                     {fx * fy, clampedTexel(image, i + 1, j + 1)}});
}

// A linear read at normalised coordinates with mirrored-repeat addressing (OpenCL's rules).
inline Texel linearNormalized(const HostImage& image, double s, double t) {
    const auto axis = [](double coordinate, std::uint64_t size, long& i0, long& i1, double& a) {
        const double mirrored = std::fabs(coordinate - 2.0 * std::nearbyint(0.5 * coordinate));
        const double u = mirrored * static_cast<double>(size) - 0.5;
        i0 = static_cast<long>(std::floor(u));
        i1 = i0 + 1;
        a = u - std::floor(u);
        i0 = std::max<long>(i0, 0);
        i1 = std::min<long>(i1, static_cast<long>(size) - 1);
    };
    long i0, i1, j0, j1;
    double a, b;
    axis(s, image.width, i0, i1, a);
    axis(t, image.height, j0, j1, b);
    return weighted({{(1 - a) * (1 - b), clampedTexel(image, i0, j0)},
                     {a * (1 - b), clampedTexel(image, i1, j0)},
                     {(1 - a) * b, clampedTexel(image, i0, j1)},
                     {a * b, clampedTexel(image, i1, j1)}});
}

// Uniform cubic B-spline weights of taps -1, 0, 1, 2 at fraction a.
inline std::array<double, 4> bSplineWeights(double a) {
    return {(1 - a) * (1 - a) * (1 - a) / 6.0, (3 * a * a * a - 6 * a * a + 4) / 6.0,
            (-3 * a * a * a + 3 * a * a + 3 * a + 1) / 6.0, a * a * a / 6.0};
}

// The 4 x 4 B-spline stencil around the point moved by -0.1 texel, each tap read by `tap`.
inline Texel bSplineStencil(double x, double y, const std::function<Texel(long, long)>& tap) {
    const double px = x - 0.1, py = y - 0.1;
    const long i = static_cast<long>(std::floor(px)), j = static_cast<long>(std::floor(py));
    const auto wx = bSplineWeights(px - std::floor(px));
    const auto wy = bSplineWeights(py - std::floor(py));
    std::vector<std::pair<double, Texel>> terms;
    for (int dy = -1; dy <= 2; ++dy)
        for (int dx = -1; dx <= 2; ++dx)
            terms.push_back({wx[dx + 1] * wy[dy + 1], tap(i + dx, j + dy)});
    return weighted(terms);
}

inline Texel bicubic(const HostImage& image, double x, double y) {
    return bSplineStencil(x, y, [&](long i, long j) { return clampedTexel(image, i, j); });
}

// Each tap read linearly at ((i) / (w - 1), (j) / (h - 1)).
inline Texel smoothBicubic(const HostImage& image, double x, double y) {
    const double w = static_cast<double>(std::max<std::uint64_t>(image.width - 1, 1));
    const double h = static_cast<double>(std::max<std::uint64_t>(image.height - 1, 1));
    return bSplineStencil(x, y, [&](long i, long j) { return linearNormalized(image, i / w, j / h); });
}

// The source point of destination pixel (x, y): x / (W - 1) x (w - 1), likewise for y.
inline std::pair<double, double> sourcePoint(std::uint64_t x, std::uint64_t y, std::uint64_t W, std::uint64_t H,
                                             const HostImage& source) {
    return {static_cast<double>(x) / static_cast<double>(W - 1) * static_cast<double>(source.width - 1),
            static_cast<double>(y) / static_cast<double>(H - 1) * static_cast<double>(source.height - 1)};
}

// Separable convolution of one axis with a centred weight vector, edges clamped.
inline HostImage convolveClamped(const HostImage& image, const std::vector<double>& weights, bool horizontal,
                                 const std::array<bool, 4>& channels) {
    HostImage out = image;
    const long half = static_cast<long>(weights.size() / 2);
    for (std::uint64_t y = 0; y < image.height; ++y)
        for (std::uint64_t x = 0; x < image.width; ++x)
            for (int c = 0; c < 4; ++c) {
                if (!channels[c]) continue;
                double sum = 0;
                for (std::size_t k = 0; k < weights.size(); ++k) {
                    const long d = static_cast<long>(k) - half;
                    const Texel t = horizontal ? clampedTexel(image, static_cast<long>(x) + d, static_cast<long>(y))
                                               : clampedTexel(image, static_cast<long>(x), static_cast<long>(y) + d);
                    sum += weights[k] * t[c];
                }
                out.values[(y * image.width + x) * 4 + static_cast<std::size_t>(c)] = static_cast<float>(sum);
            }
    return out;
}

// exp(-0.5 ((k - n / 2) / sigma)²) for k = 0 .. n - 1, divided by their sum.
inline std::vector<double> gaussianTaps(int n, double sigma) {
    std::vector<double> taps;
    double sum = 0;
    for (int k = 0; k < n; ++k) {
        const double d = (k - n / 2) / sigma;
        taps.push_back(std::exp(-0.5 * d * d));
        sum += taps.back();
    }
    for (double& t : taps)
        t /= sum;
    return taps;
}

// Small non-constant test images: an impulse in red, a ramp in green, a checkerboard in blue.
inline HostImage impulseRampChecker(std::uint64_t width, std::uint64_t height) {
    return makeImage(width, height, [=](std::uint64_t x, std::uint64_t y) {
        return Texel{x == width / 2 && y == height / 2 ? 1.0f : 0.0f,
                     static_cast<float>(x) / static_cast<float>(width - 1), (x + y) % 2 ? 0.8f : 0.2f,
                     0.5f + 0.02f * static_cast<float>(y)};
    });
}

} // namespace lumivant::test
