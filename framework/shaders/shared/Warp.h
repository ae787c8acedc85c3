// The image through a perspective transform; what falls outside the picture is opaque black.
// kernel_warp, bound by WarpKernel:
//   source, destination  the picture and the texture written (W x H)
//   warp_array           the nine floats of WarpKernel::coefficients (a 3 x 3 matrix row by row),
//                        read here column by column: element i + 3 j multiplies coordinate j of
//                        row i, coordinates (u, v, 1) with v measured upwards
#ifndef LMVT_WARP_H
#define LMVT_WARP_H

inline float4 warp2d_transform(texture2d_in source, Texel2d texel, const float m[9]) {
    const float4 black = (float4)(0.0f, 0.0f, 0.0f, 1.0f);
    const float2 size = convert_float2(texel.size);
    const float u = (float)texel.gid.x / size.x;
    const float v = 1.0f - (float)texel.gid.y / size.y;
    const float d = m[2] * u + m[5] * v + m[8];
    const float2 warped = (float2)((m[0] * u + m[3] * v + m[6]) / d, 1.0f - (m[1] * u + m[4] * v + m[7]) / d);
    // A thousandth of a pixel below a whole pixel is that pixel: the identity's round trip through
    // fractions of the size lands a hair below some pixels.
    const float2 position = warped * size + 1e-3f;
    if (!(position.x >= 0.0f && position.x < size.x && position.y >= 0.0f && position.y < size.y))
        return black;
    return sampled_color(source, texel.size, convert_int2(position));
}

__kernel void kernel_warp(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination),
                          __global const float* warp_array) {
    LMVT_TEXTURES(source, destination);
    const Texel2d texel = make_texel2d(destination);
    if (get_texel_boundary(texel))
        return;
    float m[9];
    for (int i = 0; i < 9; ++i)
        m[i] = warp_array[i];
    write_image(destination, texel.gid, warp2d_transform(source, texel, m));
}

#endif
