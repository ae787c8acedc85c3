// Blending of an overlay texture over a source through a mask, and a test pattern.
__kernel void kernel_blend(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination), LMVT_TEXTURE2D_IN(overlay),
                           uint has_mask, float opacity, int mode, int int_mode, LMVT_TEXTURE2D_IN(mask)) {
    LMVT_TEXTURES(source, destination, overlay, mask);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(destination);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    const float4 base = sampled_color_by_mode(source, size, gid, int_mode);
    float4 overlay_color = sampled_color_by_mode(overlay, size, gid, int_mode);
    const float4 m = has_mask ? bicubic_sampled_color(mask, size, gid) * opacity : (float4)(opacity);
    // The overlay's own alpha premixes it towards the base (its alpha moves towards itself too).
    overlay_color = base + (overlay_color - base) * overlay_color.w;
    write_image(destination, gid, blend(base, overlay_color, mode, m));
}

// A 12 x 12 checkerboard whose lit squares show the gradient (u, v, 1); levels is not read.
__kernel void kernel_grid(int levels, LMVT_TEXTURE2D_OUT(destination)) {
    LMVT_TEXTURES(destination);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(destination);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    const float u = size.x > 1 ? (float)gid.x / (float)(size.x - 1) : 0.0f;
    const float v = size.y > 1 ? (float)gid.y / (float)(size.y - 1) : 0.0f;
    const int i = (int)(12.0f * u);
    const int j = (int)(12.0f * v);
    const float k = (float)clamp((i + j) % 2, 0, 12);
    write_image(destination, gid, (float4)(k * u, k * v, k, 1.0f));
}
