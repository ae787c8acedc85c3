/*
 * Turns one input colour into the colour a given film look would print at one exposure.
 * filmResponse works in linear light for the colour mix, in stops for the film curve and in
 * display values for the print, so the stages cannot be reordered. It keeps no state, which lets
 * the profile generator call it from several threads.
 */
#include "tools/profile_tool/FilmLook.h"

#include <algorithm>
#include <cmath>

namespace lumivant::tools {
namespace {

constexpr float kGamma = 2.2f;
constexpr float kMidGrey = 0.18f;
constexpr float kPivot = 0.46f; // mid grey, display-encoded
constexpr Rgb kLuminance{0.2126f, 0.7152f, 0.0722f};

float softplus(float x) {
    // Above 20 the result equals x to float precision, and the shortcut keeps exp from
    // overflowing.
    return x > 20.0f ? x : std::log1p(std::exp(x));
}

// Identity between `low` and `high` stops, rounding off smoothly to flat beyond them.
float characteristic(float x, float low, float high, float softness) {
    // The bend is already felt at the limit itself: with high 3 and softness 0.8, an input of 3
    // gives about 2.45. Softness must not be zero.
    return x - softness * softplus((x - high) / softness) + softness * softplus((low - x) / softness);
}

float logistic(float x) {
    return 1.0f / (1.0f + std::exp(-x));
}

// An S-curve over [0, 1] through (about) the pivot; strength 0 leaves values unchanged.
float printContrast(float d, float strength) {
    // At strength 0 both ends of the curve coincide and the rescaling below would divide zero by
    // zero.
    if (strength < 1e-3f) {
        return d;
    }
    const float low = logistic(-strength * kPivot);
    const float high = logistic(strength * (1.0f - kPivot));
    return (logistic(strength * (d - kPivot)) - low) / (high - low);
}

float dot(const Rgb& a, const Rgb& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

} // namespace

Rgb filmResponse(const FilmLook& look, const Rgb& input, int exposure) {
    // Scene light.
    Rgb lin{};
    for (int c = 0; c < 3; ++c) {
        lin[c] = std::pow(std::clamp(input[c], 0.0f, 1.0f), kGamma);
    }
    const float saturation =
        look.saturation * (exposure < 0 ? look.underSaturation : exposure > 0 ? look.overSaturation : 1.0f);
    if (look.monochrome) {
        const float y = dot(look.monoWeights, lin);
        for (int c = 0; c < 3; ++c) {
            lin[c] = y * look.monoColour[c];
        }
    } else {
        Rgb mixed{};
        for (int c = 0; c < 3; ++c) {
            mixed[c] = dot(look.mix[c], lin);
        }
        const float y = dot(kLuminance, mixed);
        for (int c = 0; c < 3; ++c) {
            // Strong saturation or negative mix terms can drive a channel below zero, which the
            // logarithm below cannot take.
            lin[c] = std::max(0.0f, y + saturation * (mixed[c] - y));
        }
    }

    // The negative (or reversal film) and its print.
    const float ev = static_cast<float>(exposure) * look.exposureStops;
    const float contrast = exposure < 0 ? look.underContrast : exposure > 0 ? look.overContrast : 1.0f;
    Rgb display{};
    for (int c = 0; c < 3; ++c) {
        const float low = -look.toe + look.toeShift[c];
        const float high = look.shoulder + look.shoulderShift[c];
        // The small offset keeps black finite, at about -16.6 stops.
        const float x = std::log2(lin[c] / kMidGrey + 1e-5f) + ev;
        float n = characteristic(x, low, high, look.softness);
        // Subtracts the curve's own answer to the exposure error, so full correction returns mid
        // grey to about 0.
        n -= look.printCorrection * characteristic(ev, low, high, look.softness);
        n = n * look.channelContrast[c] + look.balance[c];
        // The toe prints as black: exposure at the bottom of the curve leaves no density.
        const float floor = std::exp2(low * look.channelContrast[c]);
        const float printed = kMidGrey * std::max(0.0f, std::exp2(n) - floor) / (1.0f - floor);
        display[c] = std::clamp(std::pow(printed, 1.0f / kGamma), 0.0f, 1.0f);
    }

    Rgb out{};
    for (int c = 0; c < 3; ++c) {
        float d = printContrast(display[c], look.sCurve * contrast);
        d += look.shadowTint[c] * (1.0f - d) * (1.0f - d) + look.highlightTint[c] * d * d;
        out[c] = std::clamp(look.black + (look.white - look.black) * d, 0.0f, 1.0f);
    }
    if (look.monochrome) {
        return out;
    }
    // Saturation of the print itself follows the exposure too (dye density).
    const float y = dot(kLuminance, out);
    // Dividing by the look's saturation leaves just the exposure factor, so a colour look needs a
    // non-zero saturation.
    const float printSaturation = exposure == 0 ? 1.0f : saturation / look.saturation;
    for (int c = 0; c < 3; ++c) {
        out[c] = std::clamp(y + printSaturation * (out[c] - y), 0.0f, 1.0f);
    }
    return out;
}

} // namespace lumivant::tools
