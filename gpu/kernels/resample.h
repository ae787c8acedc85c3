// Sampling of an image over another grid: the source point of a destination texel and the
// bilinear filter. A destination texel (x, y) of a W x H destination maps onto
// (x / (W - 1) * (w - 1), y / (H - 1) * (h - 1)) of a w x h source, so first and last texels meet.
#ifndef LUMIVANT_KERNELS_RESAMPLE_H
#define LUMIVANT_KERNELS_RESAMPLE_H

float2 source_point(int2 gid, int2 destination_size, int2 source_size) {
    // A destination one texel wide or high maps that axis onto the source's first texel.
    float2 span = convert_float2(max(destination_size - 1, (int2)(1, 1)));
    return convert_float2(gid) / span * convert_float2(source_size - 1);
}

// Bilinear filter at source pixel coordinates: the point is moved by -0.1 texel on both axes,
// the four neighbours are read with the nearest sampler and mixed by the fractions.
float4 tex2D_bilinear(texture2d_in image, float x, float y) {
    float px = x - LUMIVANT_BILINEAR_SHIFT;
    float py = y - LUMIVANT_BILINEAR_SHIFT;
    // floor is a call on PoCL: the truncation, one less where it rounded up (below 0), takes a
    // third off a resampling read.
    int i = convert_int_sat(px);
    int j = convert_int_sat(py);
    i -= (float)i > px ? 1 : 0;
    j -= (float)j > py ? 1 : 0;
    float fx = px - (float)i;
    float fy = py - (float)j;
    float4 c00 = read_image(image, (int2)(i, j));
    float4 c10 = read_image(image, (int2)(i + 1, j));
    float4 c01 = read_image(image, (int2)(i, j + 1));
    float4 c11 = read_image(image, (int2)(i + 1, j + 1));
    float4 top = mix(c00, c10, fx);
    float4 bottom = mix(c01, c11, fx);
    return mix(top, bottom, fy);
}

// tex2D_bilinear taken apart, for several textures of one size read at the same place: the
// shifted source point, its four texels (x0, y0, x1, y1) clamped to the edges, and the read.
inline float2 bilinear_point(int2 gid, int2 destination_size, int2 source_size) {
    return source_point(gid, destination_size, source_size) - LUMIVANT_BILINEAR_SHIFT;
}

// floor(p) as the truncation, one less where it rounded up: floor is a call on PoCL, and the
// composed halation and bloom pass took a third less time without it.
inline float2 bilinear_floor(float2 p) {
    const float2 t = convert_float2(convert_int2_sat(p));
    return t - select((float2)(0.0f), (float2)(1.0f), isgreater(t, p));
}

inline int4 bilinear_corners(float2 p, int2 size) {
    const int2 i = convert_int2_sat(bilinear_floor(p));
    return (int4)(clamp(i, (int2)(0), size - 1), clamp(i + 1, (int2)(0), size - 1));
}

// bilinear_point, or the texel gid itself where the working size is the destination's: there the
// footprint's weights are 0 and bilinear_read returns the texel exactly, so one path serves both.
inline float2 footprint_point(int2 gid, int2 size, int2 working) {
    const int same = working.x == size.x && working.y == size.y;
    return same ? convert_float2(gid) : bilinear_point(gid, size, working);
}

inline float4 bilinear_read(texture2d_in image, int4 corners, float2 p) {
    const float2 f = p - bilinear_floor(p);
    const float4 top = mix(read_texel(image, corners.xy), read_texel(image, corners.zy), f.x);
    const float4 bottom = mix(read_texel(image, corners.xw), read_texel(image, corners.zw), f.x);
    return mix(top, bottom, f.y);
}

// The gate mask's pixel at gid of an image of `size`, or 1 where there is none (a 1 x 1 stand-in,
// whose one texel is read and dropped).
LMVT_PIXEL_FUNCTION float4 gate_mask_color(texture2d_in overscan_mask, int2 gid, int2 size) {
    const int2 mask_size = texture_dim(overscan_mask);
    const float2 p = footprint_point(gid, size, mask_size);
    const float4 m = bilinear_read(overscan_mask, bilinear_corners(p, mask_size), p);
    return mask_size.x > 1 && mask_size.y > 1 ? m : (float4)(1.0f);
}

// The colour of the image at destination texel gid: the texel itself when the image has the
// destination's size, otherwise the bilinear sample at the mapped source point.
float4 sampled_color(texture2d_in image, int2 destination_size, int2 gid) {
    int2 size = texture_dim(image);
    if (size.x == destination_size.x && size.y == destination_size.y) {
        return read_texel(image, gid);
    }
    float2 p = source_point(gid, destination_size, size);
    return tex2D_bilinear(image, p.x, p.y);
}

#endif
