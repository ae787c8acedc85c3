// Chroma smoothing along a line in CIE L*a*b*, for the chromatic-aberration masks.
// kernel_saturation_average, bound by SaturationAverage (MorphKernel): source, destination, size
// (the host class's size), step ((1, 0) for the row pass, (0, 1) for the column pass).
#ifndef LMVT_CAREDUCTION_CL
#define LMVT_CAREDUCTION_CL

inline float lmvt_srgb_to_linear(float c) {
    return c < 0.04045f ? c / 12.92f : pow((c + 0.055f) / 1.055f, 2.4f);
}

inline float lmvt_linear_to_srgb(float c) {
    return c <= 0.0031308f ? 12.92f * c : 1.055f * pow(c, 1.0f / 2.4f) - 0.055f;
}

inline float lmvt_lab_f(float t) { return t > 0.008856f ? cbrt(t) : 7.787f * t + 16.0f / 116.0f; }

inline float lmvt_lab_f_inverse(float t) {
    const float t3 = t * t * t;
    return t3 > 0.008856f ? t3 : (t - 16.0f / 116.0f) / 7.787f;
}

inline float3 lmvt_rgb_to_lab(float3 rgb) {
    const float3 l = (float3)(lmvt_srgb_to_linear(rgb.x), lmvt_srgb_to_linear(rgb.y), lmvt_srgb_to_linear(rgb.z));
    const float X = 41.24f * l.x + 35.76f * l.y + 18.05f * l.z;
    const float Y = 21.26f * l.x + 71.52f * l.y + 7.22f * l.z;
    const float Z = 1.93f * l.x + 11.92f * l.y + 95.05f * l.z;
    const float fx = lmvt_lab_f(X / 95.047f);
    const float fy = lmvt_lab_f(Y / 100.0f);
    const float fz = lmvt_lab_f(Z / 108.883f);
    return (float3)(116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz));
}

inline float3 lmvt_lab_to_rgb(float3 lab) {
    const float fy = (lab.x + 16.0f) / 116.0f;
    const float fx = fy + lab.y / 500.0f;
    const float fz = fy - lab.z / 200.0f;
    const float X = lmvt_lab_f_inverse(fx) * 95.047f / 100.0f;
    const float Y = lmvt_lab_f_inverse(fy) * 100.0f / 100.0f;
    const float Z = lmvt_lab_f_inverse(fz) * 108.883f / 100.0f;
    const float r = 3.2406f * X - 1.5372f * Y - 0.4986f * Z;
    const float g = -0.9689f * X + 1.8758f * Y + 0.0415f * Z;
    const float b = 0.0557f * X - 0.2040f * Y + 1.0570f * Z;
    return clamp((float3)(lmvt_linear_to_srgb(r), lmvt_linear_to_srgb(g), lmvt_linear_to_srgb(b)), 0.0f, 1.0f);
}

__kernel void kernel_saturation_average(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination), int size,
                                        int2 step) {
    LMVT_TEXTURES(source, destination);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 dsize = texture_dim(destination);
    if (gid.x >= dsize.x || gid.y >= dsize.y)
        return;
    const int2 p = lmvt_morph_source_pixel(gid, dsize, texture_dim(source));
    float2 ab = (float2)(0.0f);
    for (int j = -size; j <= size; ++j)
        ab += lmvt_rgb_to_lab(read_image(source, p + j * step).xyz).yz;
    ab /= (float)(2 * size + 1);
    const float4 c = read_image(source, p);
    const float3 lab = lmvt_rgb_to_lab(c.xyz);
    write_image(destination, gid, (float4)(lmvt_lab_to_rgb((float3)(lab.x, ab)), c.w));
}

#endif
