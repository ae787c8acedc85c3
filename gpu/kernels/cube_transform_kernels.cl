// A colour conversion sampled as a cube of n x n x n colours (red along the width, green the
// height, blue the depth), applied to every texel: its colour, clamped to [0, 1], is decoded by
// the source's curve and read trilinearly at that position in the cube, whose grid is even in the
// decoded values; the cube holds linear values, encoded after the lookup by the destination's
// curve. A curve is (g, a, b, c) with its split d: decoded = (a x + b)^g from x = d on, c x below
// (a pure gamma: (g, 1, 0, 0), d = 0; the sRGB curve: (2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92),
// d = 0.04045). An input curve with g <= 0 reads the cube at the square roots of the channels. The
// encoding continues the linear part below 0 (0 where c = 0, as a pure gamma clips). Between RGB
// spaces with such curves, linear in and linear out are related by a matrix, which trilinear
// interpolation reproduces; an even grid of encoded colours left 3 steps near black and in the
// saturated colours of the wide spaces. Alpha is carried over; the result is not clamped (a
// conversion into a smaller gamut gives values outside [0, 1]).

inline float3 lmvt_cube_decode(float3 x, float4 curve, float split) {
    if (curve.x <= 0.0f)
        return sqrt(x);
    return select(curve.w * x, positive_pow(curve.y * x + curve.z, curve.x), isgreaterequal(x, split));
}

inline float3 lmvt_cube_encode(float3 y, float4 curve, float split) {
    const float3 power = (positive_pow(y, 1.0f / curve.x) - curve.z) / curve.y;
    const float3 below = curve.w > 0.0f ? y / curve.w : (float3)(0.0f);
    return select(below, power, isgreaterequal(y, curve.w * split) & isgreater(y, 0.0f));
}

// The cube's trilinear value at grid position u, each axis in [0, 1] from the first grid point to
// the last; grid point i sits at the centre of texel i: (i + 0.5) / n.
inline float4 lmvt_cube_at(texture3d_in cube, float3 u) {
    const float n = (float)texture_width(cube);
    return sample_image_inside(cube, (float4)((u * (n - 1.0f) + 0.5f) / n, 0.0f));
}

// One colour through the cube: the whole conversion of a texel, which the first kernel of a decoded
// image also runs (interleaved_transfer_kernels.cl).
inline float4 lmvt_cube_apply(texture3d_in cube, float4 c, float4 input_curve, float input_split,
                              float4 output_curve, float output_split) {
    const float3 decoded = lmvt_cube_decode(clamp(c.xyz, 0.0f, 1.0f), input_curve, input_split);
    const float3 linear = lmvt_cube_at(cube, decoded).xyz;
    return (float4)(lmvt_cube_encode(linear, output_curve, output_split), c.w);
}

__kernel void kernel_cube_transform(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination),
                                    LMVT_TEXTURE3D_IN(cube), float4 input_curve, float input_split,
                                    float4 output_curve, float output_split) {
    LMVT_TEXTURES(source, destination, cube);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(destination);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    write_image(destination, gid,
                lmvt_cube_apply(cube, read_texel(source, gid), input_curve, input_split, output_curve, output_split));
}
