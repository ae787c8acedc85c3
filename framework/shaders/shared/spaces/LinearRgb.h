// Linear Rec.709 RGB and CIE XYZ (0..1 scale), and the Rec.2020 transfer curve.
#ifndef LMVT_SPACES_LINEAR_RGB_H
#define LMVT_SPACES_LINEAR_RGB_H

// Moves colours between linear Rec.709 RGB and XYZ with a pair of inverse matrices, and between
// linear and encoded values with the Rec.2020 curve. The matrices expect linear light, so encoded
// colours have to be decoded before rgb_to_xyzw and encoded after xyzw_to_rgb. The four-component
// forms leave w alone.
LMVT_OVERLOAD inline float3 rgb_to_xyzw(float3 c) {
    return (float3)(0.4123907992659593f * c.x + 0.357584339383878f * c.y + 0.1804807884018343f * c.z,
                    0.21263900587151024f * c.x + 0.715168678767756f * c.y + 0.07219231536073371f * c.z,
                    0.01933081871559182f * c.x + 0.11919477979462598f * c.y + 0.9505321522496607f * c.z);
}
LMVT_OVERLOAD inline float4 rgb_to_xyzw(float4 c) { return (float4)(rgb_to_xyzw(c.xyz), c.w); }

LMVT_OVERLOAD inline float3 xyzw_to_rgb(float3 c) {
    return (float3)(3.240969941904523f * c.x - 1.5373831775700941f * c.y - 0.4986107602930035f * c.z,
                    -0.9692436362808797f * c.x + 1.8759675015077204f * c.y + 0.04155505740717562f * c.z,
                    0.05563007969699365f * c.x - 0.20397695888897652f * c.y + 1.0569715142428784f * c.z);
}
LMVT_OVERLOAD inline float4 xyzw_to_rgb(float4 c) { return (float4)(xyzw_to_rgb(c.xyz), c.w); }

// The limit is the encoded value of the one below: 4.5 * 0.0181 = 0.08145. Both limits must change
// together.
inline float rec2020_gamma_decode_c(float v) { return v < 0.08145f ? v / 4.5f : pow((v + 0.099f) / 1.099f, 1.0f / 0.45f); }
inline float rec2020_gamma_encode_c(float l) { return l < 0.0181f ? 4.5f * l : 1.099f * pow(l, 0.45f) - 0.099f; }

LMVT_OVERLOAD inline float3 rec2020_gamma_encode(float3 c) {
    return (float3)(rec2020_gamma_encode_c(c.x), rec2020_gamma_encode_c(c.y), rec2020_gamma_encode_c(c.z));
}
LMVT_OVERLOAD inline float4 rec2020_gamma_encode(float4 c) { return (float4)(rec2020_gamma_encode(c.xyz), c.w); }
LMVT_OVERLOAD inline float3 rec2020_gamma_decode(float3 c) {
    return (float3)(rec2020_gamma_decode_c(c.x), rec2020_gamma_decode_c(c.y), rec2020_gamma_decode_c(c.z));
}
LMVT_OVERLOAD inline float4 rec2020_gamma_decode(float4 c) { return (float4)(rec2020_gamma_decode(c.xyz), c.w); }

#endif
