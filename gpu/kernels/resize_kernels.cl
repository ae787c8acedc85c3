// Directional resize filters read through the normalised linear sampler (no host class).
inline float2 lmvt_texel_uv(int2 gid, int2 size) {
    return (float2)(size.x > 1 ? (float)gid.x / (float)(size.x - 1) : 0.0f,
                    size.y > 1 ? (float)gid.y / (float)(size.y - 1) : 0.0f);
}

// Five taps in three linear reads: weights 5/17 and 6/17.
__kernel void kernel_gauss(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination), float2 direction) {
    LMVT_TEXTURES(source, destination);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(destination);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    const float2 uv = lmvt_texel_uv(gid, size);
    const float2 source_size = convert_float2(texture_dim(source));
    const float2 off = 1.3333333333333333f * direction / source_size;
    const float4 color = 0.29411764705882354f * sample_image(source, uv) +
                         0.35294117647058826f * (sample_image(source, uv + off) + sample_image(source, uv - off));
    write_image(destination, gid, color);
}

__kernel void kernel_lanczos(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination), float2 direction) {
    LMVT_TEXTURES(source, destination);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(destination);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    const float2 uv = lmvt_texel_uv(gid, size);
    const float2 step = direction / convert_float2(texture_dim(source));
    const float weights[5] = {0.38026f, 0.27667f, 0.08074f, -0.02612f, -0.02143f};
    float4 color = weights[0] * sample_image(source, uv);
    for (int k = 1; k <= 4; ++k) {
        const float2 off = (float)k * step;
        color += weights[k] * (sample_image(source, uv + off) + sample_image(source, uv - off));
    }
    write_image(destination, gid, color);
}
