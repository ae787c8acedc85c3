// Interleaved RGBA float buffers to textures and back, plain or through ACEScct.
// Bound by Rgba2Texture (p_Input: the caller's floats; destination: the new texture) and
// RgbaFromTexture (source: the texture; p_Output: the caller's floats); no State field.
#ifndef LMVT_RGBA_STREAM_H
#define LMVT_RGBA_STREAM_H

#include "framework/shaders/shared/spaces/ACEScct.h"

// Each work item moves one pixel between a tightly packed buffer of four floats per pixel and a
// texture. The texture's own size sets both the bounds and the buffer's row stride, so the buffer
// must hold at least width * height * 4 floats. Two kernels copy the values as they are; the other
// two convert on the way in and back on the way out.
__kernel void kernel_buffer_to_texture(__global const float* p_Input, LMVT_TEXTURE2D_OUT(destination)) {
    LMVT_TEXTURES(destination);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int width = texture_width(destination);
    if (gid.x >= width || gid.y >= texture_height(destination))
        return;
    // The cast comes first so that the whole product is 64-bit: a 32768 x 16384 texture has 2^31
    // floats, more than an int can index. With width 1920, pixel (5, 2) starts at (2 * 1920 + 5) *
    // 4 = 15380.
    const long i = ((long)gid.y * width + gid.x) * 4;
    write_image(destination, gid, (float4)(p_Input[i], p_Input[i + 1], p_Input[i + 2], p_Input[i + 3]));
}

__kernel void kernel_texture_to_buffer(LMVT_TEXTURE2D_IN(source), __global float* p_Output) {
    LMVT_TEXTURES(source);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int width = texture_width(source);
    // An item at x = width would otherwise overwrite the first pixel of the next row.
    if (gid.x >= width || gid.y >= texture_height(source))
        return;
    const long i = ((long)gid.y * width + gid.x) * 4;
    const float4 c = read_texel(source, gid);
    p_Output[i] = c.x;
    p_Output[i + 1] = c.y;
    p_Output[i + 2] = c.z;
    p_Output[i + 3] = c.w;
}

// The texture then holds log-encoded values, so the plain read-back kernel would return ACEScct,
// not linear AP0.
__kernel void kernel_buffer_to_texture_ap0_acescct(__global const float* p_Input, LMVT_TEXTURE2D_OUT(destination)) {
    LMVT_TEXTURES(destination);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int width = texture_width(destination);
    if (gid.x >= width || gid.y >= texture_height(destination))
        return;
    const long i = ((long)gid.y * width + gid.x) * 4;
    const float4 c = (float4)(p_Input[i], p_Input[i + 1], p_Input[i + 2], p_Input[i + 3]);
    write_image(destination, gid, aces_ap0_to_acescct(c));
}

__kernel void kernel_texture_to_buffer_acescct_ap0(LMVT_TEXTURE2D_IN(source), __global float* p_Output) {
    LMVT_TEXTURES(source);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int width = texture_width(source);
    if (gid.x >= width || gid.y >= texture_height(source))
        return;
    const long i = ((long)gid.y * width + gid.x) * 4;
    // Decoded before storing, so the buffer receives linear values.
    const float4 c = acescct_to_aces_ap0(read_texel(source, gid));
    p_Output[i] = c.x;
    p_Output[i + 1] = c.y;
    p_Output[i + 2] = c.z;
    p_Output[i + 3] = c.w;
}

#endif
