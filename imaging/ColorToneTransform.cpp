#include "imaging/ColorToneTransform.h"

#include "app/ParallelLoop.h"
#include "state/RawSettings.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace lumivant::imaging {

namespace {
// Margins that keep each setting's curve away from the extremes.
constexpr float kExposureMargin = 0.15f;
constexpr float kContrastMargin = 0.3f;
constexpr float kShadowsMargin = 0.2f;
constexpr float kHighlightsMargin = 0.2f;

// The setting mapped into [k, 1 − k], 0.5 at the middle of its range. The value and the
// range are truncated to integers first; an empty range or a NaN value gives the neutral 0.5.
// Truncation toward zero, kept defined for NaN and values beyond the int range.
int truncated(float v) {
    if (!std::isfinite(v)) {
        return 0;
    }
    return static_cast<int>(std::clamp(v, -1.0e9f, 1.0e9f));
}

float normalised(const states::RangedValue& setting, float k) {
    const int min = truncated(setting.min);
    const int max = truncated(setting.max);
    if (max == min || !std::isfinite(setting.value)) {
        return 0.5f;
    }
    const int value = truncated(setting.value);
    const float t = static_cast<float>(value - min) / static_cast<float>(max - min);
    return (1.0f - 2.0f * k) * t + k;
}

// The 8-bit quantisation of a normalised setting; only its low eight bits are used.
std::uint8_t level8(float n) {
    return static_cast<std::uint8_t>(static_cast<int>(n * 255.0f + 0.5f));
}

int clamp255(int v) {
    return std::clamp(v, 0, 255);
}

float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

void requireType(const cv::Mat& src, int type, const char* expression, const char* function) {
    if (src.type() != type) {
        cv::error(cv::Error::StsAssert, expression, function, "imaging/ColorToneTransform.cpp", __LINE__);
    }
}
} // namespace

namespace {
// The level each 8-bit level becomes.
std::array<std::uint8_t, 256> toneTable8(const ToneSettings& tone) {
    const std::uint8_t exposureLevel = level8(normalised(tone.exposure, kExposureMargin));
    const std::uint8_t contrastLevel = level8(normalised(tone.contrast, kContrastMargin));
    const std::uint8_t shadowsLevel = level8(normalised(tone.shadows, kShadowsMargin));
    const std::uint8_t highlightsLevel = level8(normalised(tone.highlights, kHighlightsMargin));

    const float gain = static_cast<float>(exposureLevel) * 0.0078125f;
    const int contrastFactor = 2 * static_cast<int>(contrastLevel);
    const int shadowShift = static_cast<std::int8_t>(static_cast<std::uint8_t>(shadowsLevel - 128));
    const int highlightShift = static_cast<std::int8_t>(static_cast<std::uint8_t>(128 - highlightsLevel));

    // Parabolic lift or cut, largest at black and white, zero at mid-grey. `>>` on a
    // negative int is an arithmetic shift (rounds toward minus infinity).
    std::array<std::uint8_t, 256> shadowTable{};
    std::array<std::uint8_t, 256> highlightTable{};
    for (int i = 0; i < 256; ++i) {
        const int weight = ((255 - 2 * i) * (255 - 2 * i)) >> 8;
        shadowTable[i] = static_cast<std::uint8_t>(clamp255(i + ((weight * shadowShift) >> 8)));
        highlightTable[i] = static_cast<std::uint8_t>(clamp255(i - ((weight * highlightShift) >> 8)));
    }

    std::array<std::uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        const int u = clamp255(static_cast<int>(std::round(static_cast<float>(i) * gain)));
        const int o = clamp255((((u - 128) * contrastFactor) >> 8) + 128);
        table[i] = o < 128 ? shadowTable[o] : (o > 128 ? highlightTable[o] : std::uint8_t{128});
    }
    return table;
}

// The level each 16-bit level becomes.
std::vector<std::uint16_t> toneTable16(const ToneSettings& tone) {
    const float gain = 2.0f * normalised(tone.exposure, kExposureMargin);
    const float contrastFactor = 2.0f * normalised(tone.contrast, kContrastMargin);
    const float shadowAmount = normalised(tone.shadows, kShadowsMargin) - 0.5f;
    const float highlightAmount = normalised(tone.highlights, kHighlightsMargin) - 0.5f;

    std::vector<std::uint16_t> table(65536);
    for (int i = 0; i < 65536; ++i) {
        float x = clamp01((static_cast<float>(i) / 65535.0f) * gain);
        x = clamp01((x - 0.5f) * contrastFactor + 0.5f);
        if (shadowAmount != 0.0f && x < 0.5f) {
            x = clamp01(shadowAmount * (1.0f - 2.0f * x) * (1.0f - 2.0f * x) + x);
        }
        if (highlightAmount != 0.0f && x > 0.5f) {
            x = clamp01((2.0f * x - 1.0f) * highlightAmount * (2.0f * x - 1.0f) + x);
        }
        table[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(static_cast<int>(x * 65535.0f + 0.5f));
    }
    return table;
}

template <class Table> bool isIdentity(const Table& table) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i] != i) return false;
    }
    return true;
}
} // namespace

cv::Mat adjustToneBGR_LUT(const cv::Mat& srcBGR, const ToneSettings& tone) {
    requireType(srcBGR, CV_8UC3, "srcBGR.type() == CV_8UC3", "imaging::adjustToneBGR_LUT");
    const std::array<std::uint8_t, 256> table = toneTable8(tone);
    cv::Mat lut(1, 256, CV_8UC3);
    for (int i = 0; i < 256; ++i) {
        lut.at<cv::Vec3b>(0, i) = cv::Vec3b(table[i], table[i], table[i]);
    }
    cv::Mat result;
    cv::LUT(srcBGR, lut, result);
    return result;
}

cv::Mat adjustToneBGR16_LUT(const cv::Mat& srcBGR, const ToneSettings& tone) {
    requireType(srcBGR, CV_16UC3, "srcBGR.type() == CV_16UC3", "imaging::adjustToneBGR16_LUT");
    const std::vector<std::uint16_t> table = toneTable16(tone);
    cv::Mat result(srcBGR.size(), srcBGR.type());
    const int samplesPerRow = srcBGR.cols * 3;
    // On every core: a reduced raw decode comes scaled up to the full size, 24 MP and more.
    parallel_for(0, srcBGR.rows, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const auto* in = srcBGR.ptr<std::uint16_t>(y);
            auto* out = result.ptr<std::uint16_t>(y);
            for (int s = 0; s < samplesPerRow; ++s) {
                out[s] = table[in[s]];
            }
        }
    });
    return result;
}

bool toneLeavesUnchanged(const ToneSettings& tone, int type) {
    if (type == CV_8UC3) return isIdentity(toneTable8(tone));
    if (type == CV_16UC3) return isIdentity(toneTable16(tone));
    return false;
}

} // namespace lumivant::imaging
