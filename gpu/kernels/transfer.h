// Transfer functions of the gamma, stream-transform and channel kernels, over the records and
// modes the host declares with them. Powers, exponentials and logarithms go through the inline
// polynomials of common.h: the library's pow was an out-of-line call per component that made a
// colour-space transform cost several pointwise passes (and stopped a fused run from keeping its
// values in registers).
#ifndef LUMIVANT_KERNELS_TRANSFER_H
#define LUMIVANT_KERNELS_TRANSFER_H

#include "gpu/TransformTypes.h"
#include "gpu/kernels/common.h"
#include "state/ColorSpaceTypes.h"

// Gamma transfer functions of a colour space, per component.
inline float lmvt_gamma_forward(float x, LMVT_GammaParameters p) {
    return x < p.lin_side_break ? x * p.lin_side_coeff : p.lin_side_slope * positive_pow(x, p.base) - p.lin_side_offset;
}

inline float lmvt_gamma_inverse(float x, LMVT_GammaParameters p) {
    return x < p.gamma_side_break ? x / p.lin_side_coeff
                                  : positive_pow((x + p.lin_side_offset) / p.lin_side_slope, 1.0f / p.base);
}

// Log encoding to linear.
inline float lmvt_log_forward(float x, LMVT_LogParameters p) {
    return x < p.log_side_break
               ? (x - p.linear_offset) / p.linear_slope
               : (lmvt_exp2((x - p.log_side_offset) * p.log2_base / p.log_side_slope) - p.lin_side_offset) /
                     p.lin_side_slope;
}

// Linear to log encoding.
inline float lmvt_log_inverse(float x, LMVT_LogParameters p) {
    return x < p.lin_side_break ? p.linear_slope * x + p.linear_offset
                                : lmvt_log2_positive(fmax(FLT_MIN, x * p.lin_side_slope + p.lin_side_offset)) *
                                          (p.log_side_slope / p.log2_base) +
                                      p.log_side_offset;
}

#endif
