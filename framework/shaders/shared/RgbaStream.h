// Interleaved RGBA float buffers to textures and back, plain or through ACEScct.
// Bound by Rgba2Texture (p_Input: the caller's floats; destination: the new texture) and
// RgbaFromTexture (source: the texture; p_Output: the caller's floats); no State field.
#ifndef LMVT_RGBA_STREAM_H
#define LMVT_RGBA_STREAM_H

#include "framework/shaders/shared/spaces/ACEScct.h"

__kernel void kernel_buffer_to_texture(__global const float* p_Input, __write_only image2d_t destination) {
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int width = get_image_width(destination);
    if (gid.x >= width || gid.y >= get_image_height(destination))
        return;
    const long i = ((long)gid.y * width + gid.x) * 4;
    write_imagef(destination, gid, (float4)(p_Input[i], p_Input[i + 1], p_Input[i + 2], p_Input[i + 3]));
}

__kernel void kernel_texture_to_buffer(__read_only image2d_t source, __global float* p_Output) {
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int width = get_image_width(source);
    if (gid.x >= width || gid.y >= get_image_height(source))
        return;
    const long i = ((long)gid.y * width + gid.x) * 4;
    const float4 c = read_imagef(source, nearest_sampler, gid);
    p_Output[i] = c.x;
    p_Output[i + 1] = c.y;
    p_Output[i + 2] = c.z;
    p_Output[i + 3] = c.w;
}

__kernel void kernel_buffer_to_texture_ap0_acescct(__global const float* p_Input, __write_only image2d_t destination) {
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int width = get_image_width(destination);
    if (gid.x >= width || gid.y >= get_image_height(destination))
        return;
    const long i = ((long)gid.y * width + gid.x) * 4;
    const float4 c = (float4)(p_Input[i], p_Input[i + 1], p_Input[i + 2], p_Input[i + 3]);
    write_imagef(destination, gid, aces_ap0_to_acescct(c));
}

__kernel void kernel_texture_to_buffer_acescct_ap0(__read_only image2d_t source, __global float* p_Output) {
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int width = get_image_width(source);
    if (gid.x >= width || gid.y >= get_image_height(source))
        return;
    const long i = ((long)gid.y * width + gid.x) * 4;
    const float4 c = acescct_to_aces_ap0(read_imagef(source, nearest_sampler, gid));
    p_Output[i] = c.x;
    p_Output[i + 1] = c.y;
    p_Output[i + 2] = c.z;
    p_Output[i + 3] = c.w;
}

#endif
