#pragma once
// A film look as a photographer knows it, reduced to a small tone and colour model:
//   scene (display-encoded RGB) -> linear light -> channel mix, saturation or a monochrome
//   response -> the stock's characteristic curve in stops around mid grey (toe and shoulder,
//   per-channel crossover) -> the lab's printing correction of a mis-exposure -> colour
//   balance -> print contrast (an S-curve), split toning and the print's black and white.
// The three responses of a profile are the same stock exposed `exposureStops` under, at and
// over the meter reading and printed by a lab that corrects `printCorrection` of the error:
// shadows block up and colours cross over when under, highlights compress into pastels when
// over.
#include <array>

namespace lumivant::tools {

using Rgb = std::array<float, 3>;

struct FilmLook {
    // Scene side, linear light.
    std::array<Rgb, 3> mix{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; // rows: output channel
    float saturation = 1.0f;
    bool monochrome = false;
    Rgb monoWeights{0.2126f, 0.7152f, 0.0722f}; // spectral sensitivity of a b/w emulsion
    Rgb monoColour{1, 1, 1};                    // colour of the single record (redscale)

    // Characteristic curve, in stops around mid grey.
    float toe = 6.0f;      // latitude below mid grey
    float shoulder = 3.0f; // latitude above mid grey
    float softness = 0.8f; // stops over which toe and shoulder round off
    Rgb toeShift{0, 0, 0}; // per-channel toe position: colour crossover in the shadows
    Rgb shoulderShift{0, 0, 0};
    Rgb channelContrast{1, 1, 1}; // per-channel gamma in log exposure

    // Printing.
    float printCorrection = 0.8f; // fraction of a mis-exposure the lab prints out
    float exposureStops = 1.5f;   // distance of the under/over responses from normal
    Rgb balance{0, 0, 0};         // printer lights, stops per channel
    float sCurve = 3.0f;          // print contrast: 0 none, 3 moderate, 6 hard
    float black = 0.0f;           // print black (a faded print lifts it)
    float white = 1.0f;           // paper white
    Rgb shadowTint{0, 0, 0};      // split toning added to the shadows
    Rgb highlightTint{0, 0, 0};   // and to the highlights

    // How mis-exposure changes the print beyond the curve: contrast and saturation factors.
    float underContrast = 0.9f, overContrast = 0.85f;
    float underSaturation = 0.85f, overSaturation = 0.9f;
};

// The print of `look` for a display-encoded input colour; exposure -1 under, 0 normal, 1 over.
Rgb filmResponse(const FilmLook& look, const Rgb& input, int exposure);

} // namespace lumivant::tools
