// The borders between a file's interleaved pixels and float RGBA textures. The pixels are bytes in
// host layout: rows `row_bytes` apart, 8- or 16-bit components, three channels or four (the fourth
// alpha), blue first as OpenCV keeps them or red first; `layout` holds the LMVT_INTERLEAVED_ flags.
// In: each component times `scale` (1/255 or 1/65535, the host conversion's factor), alpha 1 where
// there is none, optionally through a conversion cube (the working space, `lmvt_cube_apply` of cube_transform_kernels.cl)
// in the same pass. Out: each component times 255 or 65535, rounded to nearest (ties to even) and
// saturated, as OpenCV's depth conversion rounds.

#include "gpu/InterleavedLayout.h"

inline int lmvt_interleaved_channels(int layout) { return (layout & LMVT_INTERLEAVED_ALPHA) ? 4 : 3; }

inline float4 lmvt_interleaved_read(__global const uchar* pixels, int row_bytes, int layout, float scale, int2 gid) {
    const int channels = lmvt_interleaved_channels(layout);
    const size_t first = (size_t)gid.y * (size_t)row_bytes;
    float4 c;
    if (layout & LMVT_INTERLEAVED_16BIT) {
        __global const ushort* p = (__global const ushort*)(pixels + first) + gid.x * channels;
        c = (float4)((float)p[0] * scale, (float)p[1] * scale, (float)p[2] * scale,
                     channels == 4 ? (float)p[3] * scale : 1.0f);
    } else {
        __global const uchar* p = pixels + first + gid.x * channels;
        c = (float4)((float)p[0] * scale, (float)p[1] * scale, (float)p[2] * scale,
                     channels == 4 ? (float)p[3] * scale : 1.0f);
    }
    return (layout & LMVT_INTERLEAVED_RED_FIRST) ? c : c.zyxw;
}

__kernel void kernel_interleaved_to_texture(__global const uchar* pixels, int row_bytes, int layout, float scale,
                                            LMVT_TEXTURE2D_OUT(destination)) {
    LMVT_TEXTURES(destination);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(destination);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    write_image(destination, gid, lmvt_interleaved_read(pixels, row_bytes, layout, scale, gid));
}

__kernel void kernel_interleaved_to_texture_cube(__global const uchar* pixels, int row_bytes, int layout, float scale,
                                                 LMVT_TEXTURE2D_OUT(destination), LMVT_TEXTURE3D_IN(cube),
                                                 float4 input_curve, float input_split, float4 output_curve,
                                                 float output_split) {
    LMVT_TEXTURES(destination, cube);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(destination);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    const float4 c = lmvt_interleaved_read(pixels, row_bytes, layout, scale, gid);
    write_image(destination, gid, lmvt_cube_apply(cube, c, input_curve, input_split, output_curve, output_split));
}

__kernel void kernel_texture_to_interleaved(LMVT_TEXTURE2D_IN(source), __global uchar* pixels, int row_bytes,
                                            int layout) {
    LMVT_TEXTURES(source);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(source);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    const float4 read = read_texel(source, gid);
    const float4 c = (layout & LMVT_INTERLEAVED_RED_FIRST) ? read : read.zyxw;
    const int channels = lmvt_interleaved_channels(layout);
    const size_t first = (size_t)gid.y * (size_t)row_bytes;
    if (layout & LMVT_INTERLEAVED_16BIT) {
        __global ushort* p = (__global ushort*)(pixels + first) + gid.x * channels;
        const ushort4 v = convert_ushort4_sat_rte(c * 65535.0f);
        p[0] = v.x;
        p[1] = v.y;
        p[2] = v.z;
        if (channels == 4)
            p[3] = v.w;
    } else {
        __global uchar* p = pixels + first + gid.x * channels;
        const uchar4 v = convert_uchar4_sat_rte(c * 255.0f);
        p[0] = v.x;
        p[1] = v.y;
        p[2] = v.z;
        if (channels == 4)
            p[3] = v.w;
    }
}
