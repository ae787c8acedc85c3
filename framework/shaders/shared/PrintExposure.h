// The print exposure of the print LUT: per channel a power curve a v^b + c for each whole stop
// from -3 to +3, interpolated between the two stops around the exposure.
#ifndef LMVT_PRINT_EXPOSURE_H
#define LMVT_PRINT_EXPOSURE_H

#define LMVT_PRINT_MODEL_CONTRAST 100

// Rows (a, b, c) for the stops -3 .. +3 of the four tables: the contrast and normal print models
// of print film emulation, then the full-range curves of the same two models without it.
__constant float lmvt_print_exposure_tables[4][7][3] = {
    {{0.6838f, 3.058f, 0.02276f},
     {0.8579f, 2.281f, 0.02686f},
     {0.9322f, 1.593f, 0.02472f},
     {0.9869f, 1.0f, 0.004725f},
     {1.027f, 0.6384f, -0.03297f},
     {1.066f, 0.4477f, -0.07084f},
     {1.22f, 0.2479f, -0.2258f}},
    {{0.9647f, 2.609f, 0.02078f},
     {0.9676f, 2.007f, 0.01665f},
     {0.9751f, 1.532f, 0.01114f},
     {1.0f, 1.0f, 0.0f},
     {0.9958f, 0.7448f, -0.002207f},
     {1.024f, 0.485f, -0.03509f},
     {1.169f, 0.2702f, -0.174f}},
    {{0.6503f, 2.619f, 0.0f},
     {0.8853f, 2.148f, 0.0f},
     {0.9461f, 1.489f, 0.0f},
     {1.0f, 1.0f, 0.0f},
     {0.999f, 0.6845f, 0.0f},
     {1.004f, 0.5129f, 0.0f},
     {1.012f, 0.3574f, 0.0f}},
    {{0.9832f, 2.505f, 0.0f},
     {0.9814f, 1.934f, 0.0f},
     {0.9838f, 1.489f, 0.0f},
     {1.0f, 1.0f, 0.0f},
     {0.9939f, 0.7486f, 0.0f},
     {0.9923f, 0.5206f, 0.0f},
     {1.008f, 0.365f, 0.0f}},
};

inline float3 lmvt_print_exposure_row(int table, int row, float3 v) {
    __constant const float* k = lmvt_print_exposure_tables[table][row];
    return k[0] * positive_pow(v, k[1]) + k[2];
}

// v in [0, 1]; exposure in stops within [-3, 3] (the host clamps it: the table has no other rows).
inline float3 print_exposure(float3 v, float exposure, uint emulation, int model) {
    const int table = (emulation != 0 ? 0 : 2) + (model == LMVT_PRINT_MODEL_CONTRAST ? 0 : 1);
    const float whole = trunc(exposure);
    const int index = clamp((int)whole + 3, 0, 6);
    const int next = clamp(exposure >= 0.0f ? index + 1 : index - 1, 0, 6);
    const float f = 1.0f - fabs(exposure) + fabs(whole);
    const float3 p = lmvt_print_exposure_row(table, index, v);
    const float3 q = lmvt_print_exposure_row(table, next, v);
    float3 result = q + (p - q) * f;
    if (emulation != 0)
        result = result * (1.0f - 0.11403f) + 0.0516f; // the proof offset
    return result;
}

#endif
