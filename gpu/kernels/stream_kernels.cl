// Conversion of a texture between a colour space's encoding and its decoded form.
// One pixel of the transform (the kernel below, and the film chain's fused run).
LMVT_PIXEL_FUNCTION float4 stream_transform_pixel(float4 in_color, texture3d_in transform_lut, LMVT_GammaParameters gamma_params,
                                     LMVT_LogParameters log_params, int direction, uint transform_lut_enabled,
                                     uint transform_function_enabled, float impact) {
    float4 color = in_color;
    if (transform_function_enabled)
        color = lmvt_transform_function(color, gamma_params, log_params, direction);
    if (transform_lut_enabled) {
        if (direction == LMVT_Forward)
            color = (color + 0.01f) / 1.019f; // -0.01 .. 1.009 onto 0 .. 1
        color = sample_image_inside(transform_lut, (float4)(clamp(color.xyz, 0.0f, 1.0f), 0.0f));
    }
    color = mix(clamp(in_color, 0.0f, 1.0f), color, impact);
    return (float4)(color.xyz, in_color.w);
}

__kernel void kernel_stream_transform_ext(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination),
                                          LMVT_TEXTURE3D_IN(transform_lut), LMVT_GammaParameters gamma_params,
                                          LMVT_LogParameters log_params, float16 cs_forward_matrix,
                                          float16 cs_inverse_matrix, int direction, uint transform_lut_enabled,
                                          uint transform_function_enabled, float impact) {
    LMVT_TEXTURES(source, destination, transform_lut);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(destination);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    write_image(destination, gid,
                stream_transform_pixel(sampled_color(source, size, gid), transform_lut, gamma_params, log_params,
                                       direction, transform_lut_enabled, transform_function_enabled, impact));
}

// Packed blue-green-red bytes into an RGBA float texture (no host class).
__kernel void kernel_bgr8_to_texture(__global const uchar* p_Input, float scale, LMVT_TEXTURE2D_OUT(destination)) {
    LMVT_TEXTURES(destination);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int width = texture_width(destination);
    if (gid.x >= width || gid.y >= texture_height(destination))
        return;
    const long index = ((long)gid.y * width + gid.x) * 3;
    write_image(destination, gid,
                 (float4)(p_Input[index + 2] * scale, p_Input[index + 1] * scale, p_Input[index] * scale, 1.0f));
}
