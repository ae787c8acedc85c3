// What the program does with a colour space's encoding (the LMVT_StreamSpace record of
// state/ColorSpaceTypes.h, passed by CommandEncoder::set with a ColorSpace): the transfer
// functions with their direction rule, and the identity records.
#ifndef LUMIVANT_KERNELS_STREAM_SPACE_H
#define LUMIVANT_KERNELS_STREAM_SPACE_H

#include "gpu/kernels/transfer.h"

// The transfer functions in the direction's order, on all four components: forward decodes (the
// log curve, then the gamma curve); every other direction, LMVT_None included, encodes (the
// gamma curve inverted, then the log curve inverted).
inline float4 lmvt_transform_function(float4 c, LMVT_GammaParameters gamma, LMVT_LogParameters log, int direction) {
    if (direction == LMVT_Forward) {
        if (log.enabled)
            c = (float4)(lmvt_log_forward(c.x, log), lmvt_log_forward(c.y, log), lmvt_log_forward(c.z, log),
                         lmvt_log_forward(c.w, log));
        if (gamma.enabled)
            c = (float4)(lmvt_gamma_forward(c.x, gamma), lmvt_gamma_forward(c.y, gamma), lmvt_gamma_forward(c.z, gamma),
                         lmvt_gamma_forward(c.w, gamma));
    } else {
        if (gamma.enabled)
            c = (float4)(lmvt_gamma_inverse(c.x, gamma), lmvt_gamma_inverse(c.y, gamma), lmvt_gamma_inverse(c.z, gamma),
                         lmvt_gamma_inverse(c.w, gamma));
        if (log.enabled)
            c = (float4)(lmvt_log_inverse(c.x, log), lmvt_log_inverse(c.y, log), lmvt_log_inverse(c.z, log),
                         lmvt_log_inverse(c.w, log));
    }
    return c;
}

// The same rule on a whole space's own parameters; an identity transform function passes.
LMVT_OVERLOAD float4 transform(float4 color, LMVT_StreamSpace space, int direction) {
    if (space.transform_func.is_identity) return color;
    const LMVT_StreamSpace_Params params = space.transform_func.cs_params;
    return lmvt_transform_function(color, params.gamma, params.log, direction);
}

// The 4 x 4 identity matrix into its 16 floats.
inline void lmvt_identity_matrix(float m[16]) {
    for (int i = 0; i < 16; ++i)
        m[i] = i % 5 == 0 ? 1.0f : 0.0f;
}

// is_identity 1, identity matrices, gamma and log disabled with every value 0.
inline LMVT_StreamSpace_TransformFunc lmvt_identity_transform_func(void) {
    LMVT_StreamSpace_TransformFunc f;
    f.is_identity = 1;
    lmvt_identity_matrix(f.cs_forward_matrix);
    lmvt_identity_matrix(f.cs_inverse_matrix);
    const LMVT_GammaParameters gamma = {0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    const LMVT_LogParameters log = {0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    f.cs_params.gamma = gamma;
    f.cs_params.log = log;
    return f;
}

// is_identity 1, both tables disabled with size 1 and 4 channels.
inline LMVT_StreamSpace_TransformLut lmvt_identity_transform_lut(void) {
    const LMVT_LutParameters table = {0, 1, 4};
    LMVT_StreamSpace_TransformLut lut;
    lut.is_identity = 1;
    lut.forward = table;
    lut.inverse = table;
    return lut;
}

#endif
