// Cube lookups of the profile stages. Coordinates are clamped to [0, 1] first: the sampler
// mirrors outside the cube, which would turn values above 1 (from halation and bloom) darker.
#ifndef LMVT_LUT_LOOKUP_H
#define LMVT_LUT_LOOKUP_H

inline float3 lut3d_lookup(texture3d_in lut, float3 rgb) {
    return sample_image_inside(lut, (float4)(clamp(rgb, 0.0f, 1.0f), 0.0f)).xyz;
}

#endif
