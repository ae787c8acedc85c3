// The print contrast of the print LUT: a stretch around mid grey that fades out towards black
// and white by the print density, or for negative contrast a density curve mixed in.
#ifndef LMVT_PRINT_CONTRAST_H
#define LMVT_PRINT_CONTRAST_H

// v in [0, 1]; density > 0 (the host keeps it there).
inline float print_contrast_channel(float v, float contrast, float density) {
    // A positive contrast acts doubled.
    const float c = contrast > 0.0f ? 2.0f * contrast : contrast;
    const float k = 1.0f / density;
    float u;
    if (c >= 0.0f) {
        u = (v - 0.5f) * (c + 1.0f) + 0.5f;
        u = v + (u - v) * (u < 0.5f ? positive_pow(v, k) : positive_pow(1.0f - v, k));
    } else {
        const float r = (positive_pow(v, k) - c) / ((1.0f - c) - c);
        u = v + (r - v) * fabs(c);
    }
    return clamp(u, 0.0f, 1.0f);
}

inline float3 print_contrast(float3 v, float contrast, float density) {
    return (float3)(print_contrast_channel(v.x, contrast, density), print_contrast_channel(v.y, contrast, density),
                    print_contrast_channel(v.z, contrast, density));
}

#endif
