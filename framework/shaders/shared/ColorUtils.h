// Colour models (sRGB, CIE XYZ on the 0..100 scale, L*a*b*, LCh, HSV, YUV) and the Rec.709 and
// Rec.2020 transfer curves of the film-effect kernels.
#ifndef LMVT_COLOR_UTILS_H
#define LMVT_COLOR_UTILS_H

#include "framework/shaders/shared/KernelUtils.h"

// Converts single colours by value, with no state and no image access. L*a*b* is reached from
// gamma-encoded RGB through linear light and XYZ, and left by the same steps in reverse; LCh is a
// further step on top of L*a*b*. HSV and the two YUV forms work directly on the values given,
// without decoding them first. The scales differ: HSV hue is a fraction of the circle while LCh
// hue is in degrees, and the video-range YUV pair expects 0..255. Clamping happens only on the way
// from XYZ back to RGB, so the other conversions can return values outside the nominal range.
#define LMVT_PI_DEGREES 3.1415926535f

// The curves below have a linear segment and a power segment. Their colour forms compute both
// segments of all three channels at once and choose per channel: per-channel branches and three
// scalar calls ran several times slower on PoCL. (The unused segment's power reads a negative base as 0.)
inline float3 lmvt_srgb_decode(float3 c) {
    // select takes its second argument where the test holds, so channels above the break use the
    // power segment.
    return select(c / 12.92f, positive_pow((c + 0.055f) / 1.055f, kIMP_RGB2SRGB_Gamma), isgreater(c, 0.04045f));
}

inline float3 lmvt_srgb_encode(float3 c) {
    // The break matches the decoder's: 12.92 * 0.0031308 is about 0.04045.
    return select(12.92f * c, 1.055f * positive_pow(c, 1.0f / kIMP_RGB2SRGB_Gamma) - 0.055f,
                  isgreater(c, 0.0031308f));
}

inline float3 IMPrgb_2_XYZ(float3 rgb) {
    const float3 l = lmvt_srgb_decode(rgb);
    // The rows carry the 0..100 scale: white (1, 1, 1) sums to (95.05, 100, 108.9).
    return (float3)(41.24f * l.x + 35.76f * l.y + 18.05f * l.z, 21.26f * l.x + 71.52f * l.y + 7.22f * l.z,
                    1.93f * l.x + 11.92f * l.y + 95.05f * l.z);
}

inline float3 IMPXYZ_2_Lab(float3 xyz) {
    const float3 t = xyz / (float3)(kIMP_Cielab_X, kIMP_Cielab_Y, kIMP_Cielab_Z);
    const float3 f = select(7.787f * t + 16.0f / 116.0f, positive_pow(t, 1.0f / 3.0f), isgreater(t, 0.008856f));
    // Equal components of f cancel, so a = b = 0. With f.y = 1, L is 100; at t = 0, f.y is 16/116
    // and L is 0.
    return (float3)(116.0f * f.y - 16.0f, 500.0f * (f.x - f.y), 200.0f * (f.y - f.z));
}

inline float3 IMPLab_2_XYZ(float3 lab) {
    const float y = (lab.x + 16.0f) / 116.0f;
    const float3 t = (float3)(lab.y / 500.0f + y, y, y - lab.z / 200.0f);
    const float3 t3 = t * t * t;
    // The test is on the cube because the forward break is on t, not on f. A negative component
    // keeps its sign when cubed and so takes the linear segment.
    return (float3)(kIMP_Cielab_X, kIMP_Cielab_Y, kIMP_Cielab_Z) *
           select((t - 16.0f / 116.0f) / 7.787f, t3, isgreater(t3, 0.008856f));
}

inline float3 IMPXYZ_2_rgb(float3 xyz) {
    const float3 v = xyz / 100.0f;
    const float3 rgb = (float3)(3.2406f * v.x - 1.5372f * v.y - 0.4986f * v.z,
                                -0.9689f * v.x + 1.8758f * v.y + 0.0415f * v.z,
                                0.0557f * v.x - 0.2040f * v.y + 1.0570f * v.z);
    // Colours outside the sRGB gamut are cut per channel here, so a round trip through L*a*b* does
    // not preserve input outside 0..1.
    return clamp(lmvt_srgb_encode(rgb), 0.0f, 1.0f);
}

inline float3 IMPrgb2lab(float3 rgb) { return IMPXYZ_2_Lab(IMPrgb_2_XYZ(rgb)); }
inline float3 IMPlab2rgb(float3 lab) { return IMPXYZ_2_rgb(IMPLab_2_XYZ(lab)); }

// Hue in degrees; a = b = 0 gives 360 (atan2 gives 0, which takes the second branch).
inline float3 IMPLab_2_Lch(float3 lab) {
    float h = atan2(lab.z, lab.y);
    // atan2 is negative for the lower half of the circle: -90 degrees becomes 360 - 90 = 270.
    if (h > 0.0f)
        h = h / LMVT_PI_DEGREES * 180.0f;
    else
        h = 360.0f - fabs(h) / LMVT_PI_DEGREES * 180.0f;
    return (float3)(lab.x, sqrt(lab.y * lab.y + lab.z * lab.z), h);
}

// Hues of 0 and 360 give the same a and b, and zero chroma gives a = b = 0 at any hue.
inline float3 IMPLch_2_Lab(float3 lch) {
    const float h = lch.z * LMVT_PI_DEGREES / 180.0f;
    return (float3)(lch.x, cos(h) * lch.y, sin(h) * lch.y);
}

inline float3 IMPrgb2lch(float3 rgb) { return IMPLab_2_Lch(IMPrgb2lab(rgb)); }
inline float3 IMPlch2rgb(float3 lch) { return IMPlab2rgb(IMPLch_2_Lab(lch)); }

// Sorts the channels with step and mix instead of branches; q.x ends as the largest, and the
// smaller of q.w and q.y is the smallest. Blue (0, 0, 1) gives q = (1, 0, 2/3, 0), hence hue 2/3.
inline float3 IMPrgb2hsv(float3 c) {
    const float4 K = (float4)(0.0f, -1.0f / 3.0f, 2.0f / 3.0f, -1.0f);
    float s = step(c.z, c.y);
    const float4 p = mix((float4)(c.z, c.y, K.w, K.z), (float4)(c.y, c.z, K.x, K.y), s);
    s = step(p.x, c.x);
    const float4 q = mix((float4)(p.x, p.y, p.w, c.x), (float4)(c.x, p.y, p.z, p.x), s);
    const float d = q.x - min(q.w, q.y);
    // Keeps both divisions defined: greys get hue and saturation 0, black included.
    const float e = 1.0e-10f;
    // fabs folds the -1 offset used when red leads and blue exceeds green: magenta (1, 0, 1) gives
    // |-1 + 1/6| = 5/6.
    return (float3)(fabs(q.z + (q.w - q.y) / (6.0f * d + e)), d / (q.x + e), q.x);
}

inline float3 IMPhsv2rgb(float3 c) {
    float3 whole;
    // fract makes hue periodic, so 0 and 1 are both red: the offsets give p = (3, 1, 1), which
    // becomes (1, 0, 0) after the subtraction and clamp.
    const float3 p = fabs(fract((float3)(c.x) + (float3)(1.0f, 2.0f / 3.0f, 1.0f / 3.0f), &whole) * 6.0f - 3.0f);
    return c.z * mix((float3)(1.0f), clamp(p - 1.0f, 0.0f, 1.0f), c.y);
}

// The break stays fixed whatever gamma is passed; 1 maps to 1 for any gamma.
inline float srgb2rgb_transform(float c, float gamma) {
    return c <= 0.04045f ? c / 12.92f : positive_pow((c + 0.055f) / 1.055f, gamma);
}

inline float rgb2srgb_transform(float c, float gamma) {
    return c <= 0.0031308f ? 12.92f * c : 1.055f * positive_pow(c, 1.0f / gamma) - 0.055f;
}

inline float3 IMPsrgb2rgb(float3 c) { return lmvt_srgb_decode(c); }

inline float3 IMPrgb2srgb(float3 c) { return lmvt_srgb_encode(c); }

// The chroma rows sum to about zero, so greys get almost no U or V. V and U can be negative.
inline float3 IMPrgb2yuv_n(float3 c) {
    return (float3)(0.299f * c.x + 0.587f * c.y + 0.114f * c.z, -0.14713f * c.x - 0.28886f * c.y + 0.436f * c.z,
                    0.615f * c.x - 0.51499f * c.y - 0.10001f * c.z);
}

inline float3 IMPyuv_n2rgb(float3 c) {
    return (float3)(c.x + 1.13983f * c.z, c.x - 0.39465f * c.y - 0.58060f * c.z, c.x + 2.03211f * c.y);
}

// Video range on 0..255.
inline float3 IMPrgb2yuv(float3 c) {
    // Black gives (16, 128, 128) and white at 255 a luma of about 235; nothing is rounded or
    // clamped.
    return (float3)(0.257f * c.x + 0.504f * c.y + 0.098f * c.z + 16.0f,
                    -0.148f * c.x - 0.291f * c.y + 0.439f * c.z + 128.0f,
                    0.439f * c.x - 0.368f * c.y - 0.071f * c.z + 128.0f);
}

inline float3 IMPyuv2rgb(float3 c) {
    const float y = c.x - 16.0f;
    const float u = c.y - 128.0f;
    const float v = c.z - 128.0f;
    return (float3)(1.164f * y + 1.596f * v, 1.164f * y - 0.392f * u - 0.813f * v, 1.164f * y + 2.017f * u);
}

// Below the break the curve is a plain division, so negative input stays negative. The break
// mirrors the encoder's: 4.5 * 0.018 = 0.081.
inline float rec709_gamma22_to_rec709_linear_channel(float x) {
    return x < 0.081f ? x / 4.5f : positive_pow((x + 0.099f) / 1.099f, 1.0f / 0.45f);
}
inline float rec709_linear_to_rec709_gamma22_channel(float x) {
    return x < 0.018f ? 4.5f * x : 1.099f * positive_pow(x, 0.45f) - 0.099f;
}
inline float rec2020_gamma22_to_rec2020_linear_channel(float x) {
    return x < 0.0813f ? x / 4.5f : positive_pow((x + 0.0993f) / 1.0993f, 1.0f / 0.45f);
}
inline float rec2020_linear_to_rec2020_gamma22_channel(float x) {
    return x < 0.0181f ? 4.5f * x : 1.0993f * positive_pow(x, 0.45f) - 0.0993f;
}

inline float3 rec709_gamma22_to_rec709_linear(float3 x) {
    // The arguments are swapped compared with the sRGB forms: isless picks the linear segment, so
    // a value exactly at the break takes the power segment, as in the scalar form.
    return select(positive_pow((x + 0.099f) / 1.099f, 1.0f / 0.45f), x / 4.5f, isless(x, 0.081f));
}
inline float3 rec709_linear_to_rec709_gamma22(float3 x) {
    return select(1.099f * positive_pow(x, 0.45f) - 0.099f, 4.5f * x, isless(x, 0.018f));
}
inline float3 rec2020_gamma22_to_rec2020_linear(float3 x) {
    return select(positive_pow((x + 0.0993f) / 1.0993f, 1.0f / 0.45f), x / 4.5f, isless(x, 0.0813f));
}
inline float3 rec2020_linear_to_rec2020_gamma22(float3 x) {
    return select(1.0993f * positive_pow(x, 0.45f) - 0.0993f, 4.5f * x, isless(x, 0.0181f));
}

#endif
