// Transfer-curve records and functions of the gamma, stream-transform and channel kernels, with
// the edge modes of the convolution; the records are mirrored on the host field for field
// (state/ColorSpace.h, gpu/TransformTypes.h).
#ifndef LUMIVANT_KERNELS_TRANSFER_H
#define LUMIVANT_KERNELS_TRANSFER_H

typedef enum {
    LMVT_log_linear = 0,
    LMVT_pow_linear = 1
} LMVT_TransformType;

typedef enum {
    LMVT_ADDRESS_CLAMP = 0,
    LMVT_ADDRESS_BORDER = 1,
    LMVT_ADDRESS_WRAP = 2
} LMVT_EdgeMode;

typedef struct {
    uint enabled;
    float base;
    float lin_side_break;
    float lin_side_coeff;
    float lin_side_offset;
    float lin_side_slope;
    float gamma_side_break;
} LMVT_GammaParameters;

typedef struct {
    uint enabled;
    float base;
    float log_side_slope;
    float log_side_offset;
    float lin_side_slope;
    float lin_side_offset;
    float lin_side_break;
    float log_side_break;
    float linear_slope;
    float linear_offset;
    float log2_base;
} LMVT_LogParameters;

// Gamma transfer functions of a colour space, per component.
inline float lmvt_gamma_forward(float x, LMVT_GammaParameters p) {
    return x < p.lin_side_break ? x * p.lin_side_coeff
                                : p.lin_side_slope * pow(x, p.base) - p.lin_side_offset;
}

inline float lmvt_gamma_inverse(float x, LMVT_GammaParameters p) {
    return x < p.gamma_side_break ? x / p.lin_side_coeff
                                  : pow((x + p.lin_side_offset) / p.lin_side_slope, 1.0f / p.base);
}

// Log encoding to linear.
inline float lmvt_log_forward(float x, LMVT_LogParameters p) {
    return x < p.log_side_break
               ? (x - p.linear_offset) / p.linear_slope
               : (exp2((x - p.log_side_offset) * p.log2_base / p.log_side_slope) - p.lin_side_offset) /
                     p.lin_side_slope;
}

// Linear to log encoding.
inline float lmvt_log_inverse(float x, LMVT_LogParameters p) {
    return x < p.lin_side_break
               ? p.linear_slope * x + p.linear_offset
               : log2(fmax(FLT_MIN, x * p.lin_side_slope + p.lin_side_offset)) *
                         (p.log_side_slope / p.log2_base) +
                     p.log_side_offset;
}

#endif
