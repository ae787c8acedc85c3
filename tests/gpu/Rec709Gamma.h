#pragma once
// The Rec.709 camera curve as the gamma transform's parameters, used by the gamma tests.
#include "state/ColorSpace.h"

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

} // namespace lumivant::test
