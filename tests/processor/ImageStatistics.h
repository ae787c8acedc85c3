#pragma once
// Statistics of RGBA float images for tests of random or spreading effects: they are checked
// through properties (spread, correlation, decay), never through fixed pixels.
#include <cmath>
#include <cstddef>
#include <functional>
#include <vector>

namespace lumivant::test {

struct RgbaImage {
    std::vector<float> pixels;
    int width = 0;
    int height = 0;

    float at(int x, int y, int channel) const {
        return pixels[(static_cast<std::size_t>(y) * width + x) * 4 + channel];
    }
};

// A flat RGBA image of one colour.
inline std::vector<float> flatPixels(int width, int height, float r, float g, float b, float a = 1.0f) {
    std::vector<float> pixels(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = r;
        pixels[i + 1] = g;
        pixels[i + 2] = b;
        pixels[i + 3] = a;
    }
    return pixels;
}

// One channel's values inside a margin (the edges of a blurred or resampled image left out).
inline std::vector<double> channelValues(const RgbaImage& image, int channel, int margin = 0) {
    std::vector<double> values;
    for (int y = margin; y < image.height - margin; ++y)
        for (int x = margin; x < image.width - margin; ++x)
            values.push_back(image.at(x, y, channel));
    return values;
}

inline double meanOf(const std::vector<double>& v) {
    double sum = 0.0;
    for (double x : v)
        sum += x;
    return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
}

inline double deviationOf(const std::vector<double>& v) {
    const double m = meanOf(v);
    double sum = 0.0;
    for (double x : v)
        sum += (x - m) * (x - m);
    return v.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(v.size()));
}

// Pearson correlation of two equally long series.
inline double correlationOf(const std::vector<double>& a, const std::vector<double>& b) {
    const double ma = meanOf(a), mb = meanOf(b);
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
}

// Correlation of one channel with itself shifted right by lag pixels, inside a margin.
inline double autocorrelation(const RgbaImage& image, int channel, int lag, int margin = 0) {
    std::vector<double> a, b;
    for (int y = margin; y < image.height - margin; ++y)
        for (int x = margin; x + lag < image.width - margin; ++x) {
            a.push_back(image.at(x, y, channel));
            b.push_back(image.at(x + lag, y, channel));
        }
    return correlationOf(a, b);
}

// The smallest lag at which the autocorrelation falls below the level (max_lag + 1 if never).
inline int correlationLength(const RgbaImage& image, int channel, double level, int max_lag, int margin = 0) {
    for (int lag = 1; lag <= max_lag; ++lag)
        if (autocorrelation(image, channel, lag, margin) < level) return lag;
    return max_lag + 1;
}

inline bool allFinite(const std::vector<float>& pixels) {
    for (float v : pixels)
        if (!std::isfinite(v)) return false;
    return true;
}

} // namespace lumivant::test
