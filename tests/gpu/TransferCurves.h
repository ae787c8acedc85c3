#pragma once
// Transfer curves written out for the tests, independently of the kernels: the Rec.709 camera
// curve as the gamma transform's parameters, ARRI's published LogC (EI 800) curve as the log
// transform's parameters, and the curves' formulas.
#include "state/ColorSpace.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace lumivant::test {

// Power 0.45 above 0.018 (1.099 x^0.45 - 0.099), 4.5 x below; 0.081 is the break on the curve side.
inline LMVT_GammaParameters rec709GammaParameters() {
    LMVT_GammaParameters g{};
    g.base = 0.45f;
    g.lin_side_break = 0.018f;
    g.lin_side_coeff = 4.5f;
    g.lin_side_slope = 1.099f;
    g.lin_side_offset = 0.099f;
    g.gamma_side_break = 0.081f;
    return g;
}

// LogC EI 800: t > 0.010591 ? 0.247190 log10(5.555556 t + 0.052272) + 0.385537 : 5.367655 t + 0.092809.
// 18 % grey encodes to 0.391007 (the published code value).
inline LMVT_LogParameters logC800Parameters() {
    LMVT_LogParameters p{};
    p.enabled = 1;
    p.base = 10.0f;
    p.log2_base = 3.32192809f; // log2(10)
    p.lin_side_slope = 5.555556f;
    p.lin_side_offset = 0.052272f;
    p.log_side_slope = 0.247190f;
    p.log_side_offset = 0.385537f;
    p.lin_side_break = 0.010591f;
    p.linear_slope = 5.367655f;
    p.linear_offset = 0.092809f;
    p.log_side_break = 5.367655f * 0.010591f + 0.092809f; // the break on the encoded side
    return p;
}

// Linear to LogC.
inline double logCEncode(double t) {
    return t > 0.010591 ? 0.247190 * std::log10(5.555556 * t + 0.052272) + 0.385537 : 5.367655 * t + 0.092809;
}

// LogC to linear.
inline double logCDecode(double x) {
    const double cut = 5.367655 * 0.010591 + 0.092809;
    return x > cut ? (std::pow(10.0, (x - 0.385537) / 0.247190) - 0.052272) / 5.555556 : (x - 0.092809) / 5.367655;
}

// Rec.709: 1.099 x^0.45 - 0.099 above 0.018, 4.5 x below.
inline double rec709Encode(double x) { return x < 0.018 ? 4.5 * x : 1.099 * std::pow(x, 0.45) - 0.099; }
inline double rec709Decode(double v) { return v < 0.081 ? v / 4.5 : std::pow((v + 0.099) / 1.099, 1.0 / 0.45); }

} // namespace lumivant::test
