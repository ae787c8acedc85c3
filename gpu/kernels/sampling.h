// Sampling functions beyond the bilinear read of the standard header: B-spline bicubic, smooth
// bicubic, box average, the sampled_color family over a destination grid, and the same reads
// on row-major float channel buffers.
#ifndef LUMIVANT_KERNELS_SAMPLING_H
#define LUMIVANT_KERNELS_SAMPLING_H

// Uniform cubic B-spline weights; they sum to 1 for every a.
inline float cubic_w0(float a) { return (1.0f / 6.0f) * (a * (a * (-a + 3.0f) - 3.0f) + 1.0f); }
inline float cubic_w1(float a) { return (1.0f / 6.0f) * (a * a * (3.0f * a - 6.0f) + 4.0f); }
inline float cubic_w2(float a) { return (1.0f / 6.0f) * (a * (a * (-3.0f * a + 3.0f) + 3.0f) + 1.0f); }
inline float cubic_w3(float a) { return (1.0f / 6.0f) * (a * a * a); }

__attribute__((overloadable)) inline float4 cubicFilter(float a, float4 c0, float4 c1, float4 c2, float4 c3) {
    return c0 * cubic_w0(a) + c1 * cubic_w1(a) + c2 * cubic_w2(a) + c3 * cubic_w3(a);
}

__attribute__((overloadable)) inline float cubicFilter(float a, float c0, float c1, float c2, float c3) {
    return c0 * cubic_w0(a) + c1 * cubic_w1(a) + c2 * cubic_w2(a) + c3 * cubic_w3(a);
}

inline float4 tex2D_bicubic(texture2d_in image, float x, float y) {
    x -= 0.1f;
    y -= 0.1f;
    const float px = floor(x);
    const float py = floor(y);
    const float fx = x - px;
    const float fy = y - py;
    const int ix = (int)px;
    const int iy = (int)py;
    float4 rows[4];
    for (int dy = -1; dy <= 2; ++dy) {
        rows[dy + 1] = cubicFilter(fx,
                                   read_image(image, (int2)(ix - 1, iy + dy)),
                                   read_image(image, (int2)(ix, iy + dy)),
                                   read_image(image, (int2)(ix + 1, iy + dy)),
                                   read_image(image, (int2)(ix + 2, iy + dy)));
    }
    return cubicFilter(fy, rows[0], rows[1], rows[2], rows[3]);
}

// The bicubic stencil read through the normalised linear sampler: each tap falls between
// texels and is bilinearly filtered, which smooths beyond the B-spline.
inline float4 tex2D_smooth_bicubic(texture2d_in image, float x, float y) {
    x -= 0.1f;
    y -= 0.1f;
    const float px = floor(x);
    const float py = floor(y);
    const float fx = x - px;
    const float fy = y - py;
    const float w = (float)max(texture_width(image) - 1, 1);
    const float h = (float)max(texture_height(image) - 1, 1);
    float4 rows[4];
    for (int dy = -1; dy <= 2; ++dy) {
        const float v = (py + (float)dy) / h;
        rows[dy + 1] = cubicFilter(fx,
                                   sample_image(image, (float2)((px - 1.0f) / w, v)),
                                   sample_image(image, (float2)(px / w, v)),
                                   sample_image(image, (float2)((px + 1.0f) / w, v)),
                                   sample_image(image, (float2)((px + 2.0f) / w, v)));
    }
    return cubicFilter(fy, rows[0], rows[1], rows[2], rows[3]);
}

inline float4 tex2D_box_average(texture2d_in image, float x, float y) {
    const int ix = (int)floor(x - 0.1f);
    const int iy = (int)floor(y - 0.1f);
    float4 sum = (float4)(0.0f);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            sum += read_image(image, (int2)(ix + dx, iy + dy));
    sum *= 1.0f / 9.0f;
    sum.w = 1.0f;
    return sum;
}

inline float4 bicubic_sampled_color(texture2d_in image, int2 destination_size, int2 gid) {
    const int2 size = texture_dim(image);
    if (size.x == destination_size.x && size.y == destination_size.y)
        return read_texel(image, gid);
    const float2 uv = source_point(gid, destination_size, size);
    return tex2D_bicubic(image, uv.x, uv.y);
}

inline float4 smooth_bicubic_sampled_color(texture2d_in image, int2 destination_size, int2 gid) {
    const int2 size = texture_dim(image);
    if (size.x == destination_size.x && size.y == destination_size.y)
        return read_texel(image, gid);
    const float2 uv = source_point(gid, destination_size, size);
    return tex2D_smooth_bicubic(image, uv.x, uv.y);
}

inline float4 box_average_sampled_color(texture2d_in image, int2 destination_size, int2 gid) {
    const int2 size = texture_dim(image);
    if (size.x == destination_size.x && size.y == destination_size.y)
        return read_texel(image, gid);
    const float2 uv = source_point(gid, destination_size, size);
    return tex2D_box_average(image, uv.x, uv.y);
}

// The sampled colour by interpolation mode; modes outside 0..3 read nothing (black).
inline float4 sampled_color_by_mode(texture2d_in image, int2 destination_size, int2 gid, int mode) {
    switch (mode) {
    case LMVT_Bilinear: return sampled_color(image, destination_size, gid);
    case LMVT_Bicubic: return bicubic_sampled_color(image, destination_size, gid);
    case LMVT_Smooth_Bicubic: return smooth_bicubic_sampled_color(image, destination_size, gid);
    case LMVT_BoxAverage: return box_average_sampled_color(image, destination_size, gid);
    default: return (float4)(0.0f);
    }
}

// Row-major float channel: element (x, y) at y * w + x; reads outside the buffer give 0 (a
// column outside the row continues into the neighbouring row).
inline float read_channel(__global const float* buffer, int2 size, int2 gid) {
    const long index = (long)gid.y * size.x + gid.x;
    if (index < 0 || index >= (long)size.x * size.y)
        return 0.0f;
    return buffer[index];
}

// The bicubic read of a channel clamps its taps to the channel's edges, like the texture reads:
// taps past an edge neither fall into the neighbouring row nor read as 0, so an enlarged channel
// keeps its level up to the borders. The 4 x 4 taps are addressed from four clamped columns and
// four clamped rows.
inline float channel_bicubic(__global const float* buffer, int2 size, float x, float y) {
    x -= 0.1f;
    y -= 0.1f;
    const float px = floor(x);
    const float py = floor(y);
    const float fx = x - px;
    const float fy = y - py;
    const int4 columns = clamp((int4)((int)px - 1, (int)px, (int)px + 1, (int)px + 2), 0, size.x - 1);
    const int4 rows = clamp((int4)((int)py - 1, (int)py, (int)py + 1, (int)py + 2), 0, size.y - 1);
    const float4 wx = (float4)(cubic_w0(fx), cubic_w1(fx), cubic_w2(fx), cubic_w3(fx));
    const float4 wy = (float4)(cubic_w0(fy), cubic_w1(fy), cubic_w2(fy), cubic_w3(fy));
    float result = 0.0f;
    for (int r = 0; r < 4; ++r) {
        __global const float* line = buffer + (long)(r == 0 ? rows.x : r == 1 ? rows.y : r == 2 ? rows.z : rows.w) * size.x;
        const float4 taps = (float4)(line[columns.x], line[columns.y], line[columns.z], line[columns.w]);
        const float weight = r == 0 ? wy.x : r == 1 ? wy.y : r == 2 ? wy.z : wy.w;
        result += weight * dot(taps, wx);
    }
    return result;
}

#endif
