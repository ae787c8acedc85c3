// The separable blur of all four components at once, one pass per direction over RGBA planes
// (row-major float4 buffers of a width and height): the source taken at the plane's size with an
// optional transform of chosen components, the row and the column convolutions with the edge
// rules of the channel convolutions (unary_kernels.cl), and the blurred components written into
// the destination, enlarged bicubically from a reduced plane. The same values, component for
// component, as the channel planes give.

// The channel transform (channel_utils.cl) of the components whose mask is set.
inline float4 lmvt_transform4(float4 v, float4 slope, float4 offset, int4 mask, int direction, int trtype) {
    return (float4)(mask.x ? lmvt_channel_transform(v.x, slope.x, offset.x, direction, trtype) : v.x,
                    mask.y ? lmvt_channel_transform(v.y, slope.y, offset.y, direction, trtype) : v.y,
                    mask.z ? lmvt_channel_transform(v.z, slope.z, offset.z, direction, trtype) : v.z,
                    mask.w ? lmvt_channel_transform(v.w, slope.w, offset.w, direction, trtype) : v.w);
}

// One output of a line convolution (lmvt_convolve_line on float4 elements) over a plane whose
// element `origin` is the first it holds (a band of rows of a taller plane; 0 for a whole plane).
inline float4 lmvt_convolve_line4_from(__global const float4* plane, long origin, int line, int step, int n, int p0,
                                       __global const float* weights, int size, int address, int total) {
    float4 sum = (float4)(0.0f);
    if (p0 >= 0 && p0 + size <= n) {
        __global const float4* tap = plane + ((long)line + (long)p0 * step - origin);
        for (int j = 0; j < size; ++j)
            sum += weights[j] * tap[j * step];
        return sum;
    }
    for (int j = 0; j < size; ++j) {
        const int q = lmvt_edge_position(p0 + j, n, address);
        if (q < 0 && address == LMVT_ADDRESS_BORDER)
            continue;
        const long tap = (long)line + (long)q * step;
        if (tap < 0 || tap >= total)
            continue;
        sum += weights[j] * plane[tap - origin];
    }
    return sum;
}

inline float4 lmvt_convolve_line4(__global const float4* plane, int line, int step, int n, int p0,
                                  __global const float* weights, int size, int address, int total) {
    return lmvt_convolve_line4_from(plane, 0, line, step, n, p0, weights, size, address, total);
}

__kernel void kernel_blur_prepare(LMVT_TEXTURE2D_IN(source), __global float4* plane, int width, int height,
                                  float4 slope, float4 offset, int4 mask, int direction, int trtype) {
    LMVT_TEXTURES(source);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    if (gid.x >= width || gid.y >= height)
        return;
    const float4 color = sampled_color(source, (int2)(width, height), gid);
    plane[gid.y * width + gid.x] = any(mask != 0) ? lmvt_transform4(color, slope, offset, mask, direction, trtype)
                                                  : color;
}

// LUMIVANT_BLUR_STRIP outputs of a line convolution side by side, from `tap`, the first one's
// first tap (every tap of every output inside the plane), `step` texels from one tap to the next:
// two runs of four texels as float16 sums. Each output takes its taps in the order, and with the
// products, of lmvt_convolve_line4_from; PoCL ran that one texel per item on four lanes.
inline void lmvt_convolve_strip(__global const float4* tap, long step, __global const float* weights, int size,
                                float16* first, float16* second) {
    float16 a = (float16)(0.0f);
    float16 b = (float16)(0.0f);
    for (int j = 0; j < size; ++j) {
        __global const lmvt_four_texels* texels = (__global const lmvt_four_texels*)(tap + (long)j * step);
        const float w = weights[j];
        a += w * texels[0];
        b += w * texels[1];
    }
    *first = a;
    *second = b;
}

// One output of the row pass straight from the source.
inline float4 lmvt_blur_source_row(texture2d_in source, int x, int y, int width, __global const float* weights,
                                   int size, int address) {
    const int p0 = x - size / 2;
    float4 sum = (float4)(0.0f);
    if (p0 >= 0 && p0 + size <= width) {
        for (int j = 0; j < size; ++j)
            sum += weights[j] * read_texel(source, (int2)(p0 + j, y));
        return sum;
    }
    const long total = (long)width * texture_height(source);
    for (int j = 0; j < size; ++j) {
        const int q = lmvt_edge_position(p0 + j, width, address);
        if (q < 0 && address == LMVT_ADDRESS_BORDER)
            continue;
        const long tap = (long)y * width + q;
        if (tap < 0 || tap >= total)
            continue;
        sum += weights[j] * read_texel(source, (int2)((int)(tap % width), (int)(tap / width)));
    }
    return sum;
}

// The row pass straight from a source of the plane's size without a transform: what
// kernel_blur_prepare and then kernel_blur_line along rows give, tap for tap, without the plane
// between them. The plane holds `height` rows of the source from `first_row` on. Each item takes
// LUMIVANT_BLUR_STRIP texels of a row, as one strip where all their taps lie inside the row (and
// the source is a buffer), else texel by texel.
__kernel void kernel_blur_source_rows(LMVT_TEXTURE2D_IN(source), __global float4* out, int width, int height,
                                      __global const float* weights, int size, int address, int first_row) {
    LMVT_TEXTURES(source);
    const int x0 = (int)get_global_id(0) * LUMIVANT_BLUR_STRIP;
    const int row = get_global_id(1);
    if (x0 >= width || row >= height)
        return;
    const int n = min(LUMIVANT_BLUR_STRIP, width - x0);
    const int index = row * width + x0;
    const int y = row + first_row;
#ifdef LUMIVANT_TEXTURE_BUFFERS
    const int p0 = x0 - size / 2;
    if (size > 0 && n == LUMIVANT_BLUR_STRIP && p0 >= 0 && p0 + size + LUMIVANT_BLUR_STRIP - 1 <= width) {
        float16 first, second;
        lmvt_convolve_strip(source.texels + (long)y * texture_width(source) + p0, 1, weights, size, &first, &second);
        __global lmvt_four_texels* strip = (__global lmvt_four_texels*)(out + index);
        strip[0] = first;
        strip[1] = second;
        return;
    }
#endif
    for (int k = 0; k < n; ++k)
        out[index + k] = size == 0 ? read_texel(source, (int2)(x0 + k, y))
                                   : lmvt_blur_source_row(source, x0 + k, y, width, weights, size, address);
}

// One direction over a plane: along rows (vertical 0) or columns (vertical 1).
__kernel void kernel_blur_line(__global const float4* in, __global float4* out, int width, int height,
                               __global const float* weights, int size, int address, int vertical) {
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (x >= width || y >= height)
        return;
    const int index = y * width + x;
    if (size == 0) {
        out[index] = in[index];
        return;
    }
    out[index] = vertical ? lmvt_convolve_line4(in, x, width, height, y - size / 2, weights, size, address,
                                                width * height)
                          : lmvt_convolve_line4(in, y * width, 1, width, x - size / 2, weights, size, address,
                                                width * height);
}

// The blurred components (active) replace the destination's after the inverse transform of the
// masked ones; the destination's own texel is read through `base`, the same texture.
inline void lmvt_blur_write(texture2d_in base, texture2d_out destination, int2 gid, float4 blurred, int4 active,
                            float4 slope, float4 offset, int4 mask, int direction, int trtype) {
    if (any(mask != 0))
        blurred = lmvt_transform4(blurred, slope, offset, mask, direction, trtype);
    write_image(destination, gid, select(read_texel(base, gid), blurred, active != 0));
}

// The column pass of a plane of the destination's size, written straight into it: `rows` rows from
// `first_row` on, of a plane that holds the destination's rows from `plane_first_row` on (every
// row their taps reach). Each item takes LUMIVANT_BLUR_STRIP texels of a row, as one strip where
// all their taps lie inside the image, else texel by texel.
__kernel void kernel_blur_columns_merge(__global const float4* in, __global const float* weights, int size,
                                        int address, LMVT_TEXTURE2D_IN(base), LMVT_TEXTURE2D_OUT(destination),
                                        int4 active, float4 slope, float4 offset, int4 mask, int direction,
                                        int trtype, int plane_first_row, int first_row, int rows) {
    LMVT_TEXTURES(base, destination);
    const int x0 = (int)get_global_id(0) * LUMIVANT_BLUR_STRIP;
    const int y = (int)get_global_id(1) + first_row;
    const int2 dim = texture_dim(destination);
    if (x0 >= dim.x || y >= dim.y || (int)get_global_id(1) >= rows)
        return;
    const int n = min(LUMIVANT_BLUR_STRIP, dim.x - x0);
    const long origin = (long)plane_first_row * dim.x;
    const int p0 = y - size / 2;
    if (size > 0 && n == LUMIVANT_BLUR_STRIP && p0 >= 0 && p0 + size <= dim.y) {
        float16 first, second;
        lmvt_convolve_strip(in + ((long)p0 * dim.x + x0 - origin), dim.x, weights, size, &first, &second);
        const float4 blurred[LUMIVANT_BLUR_STRIP] = {first.s0123, first.s4567, first.s89ab, first.scdef,
                                                     second.s0123, second.s4567, second.s89ab, second.scdef};
        for (int k = 0; k < LUMIVANT_BLUR_STRIP; ++k)
            lmvt_blur_write(base, destination, (int2)(x0 + k, y), blurred[k], active, slope, offset, mask, direction,
                            trtype);
        return;
    }
    for (int k = 0; k < n; ++k) {
        const int x = x0 + k;
        const float4 blurred = size == 0 ? in[(long)y * dim.x + x - origin]
                                         : lmvt_convolve_line4_from(in, origin, x, dim.x, dim.y, p0, weights, size,
                                                                    address, dim.x * dim.y);
        lmvt_blur_write(base, destination, (int2)(x, y), blurred, active, slope, offset, mask, direction, trtype);
    }
}

// A reduced plane enlarged into the destination: channel_bicubic (sampling.h) on float4 texels.
__kernel void kernel_blur_merge(__global const float4* plane, int width, int height, LMVT_TEXTURE2D_IN(base),
                                LMVT_TEXTURE2D_OUT(destination), int4 active, float4 slope, float4 offset, int4 mask,
                                int direction, int trtype) {
    LMVT_TEXTURES(base, destination);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 dim = texture_dim(destination);
    if (gid.x >= dim.x || gid.y >= dim.y)
        return;
    const float x = (float)gid.x * (float)width / (float)dim.x - 0.1f;
    const float y = (float)gid.y * (float)height / (float)dim.y - 0.1f;
    const float px = floor(x);
    const float py = floor(y);
    const float fx = x - px;
    const float fy = y - py;
    const int4 columns = clamp((int4)((int)px - 1, (int)px, (int)px + 1, (int)px + 2), 0, width - 1);
    const int4 rows = clamp((int4)((int)py - 1, (int)py, (int)py + 1, (int)py + 2), 0, height - 1) * width;
    const float4 wx = (float4)(cubic_w0(fx), cubic_w1(fx), cubic_w2(fx), cubic_w3(fx));
    const float4 wy = (float4)(cubic_w0(fy), cubic_w1(fy), cubic_w2(fy), cubic_w3(fy));
#define LMVT_BLUR_MERGE_ROW(r)                                                                                         \
    (wx.x * plane[r + columns.x] + wx.y * plane[r + columns.y] + wx.z * plane[r + columns.z] +                        \
     wx.w * plane[r + columns.w])
    const float4 blurred = wy.x * LMVT_BLUR_MERGE_ROW(rows.x) + wy.y * LMVT_BLUR_MERGE_ROW(rows.y) +
                           wy.z * LMVT_BLUR_MERGE_ROW(rows.z) + wy.w * LMVT_BLUR_MERGE_ROW(rows.w);
#undef LMVT_BLUR_MERGE_ROW
    lmvt_blur_write(base, destination, gid, blurred, active, slope, offset, mask, direction, trtype);
}
