// Compositing of a fitted overlay image (false-colour bars and scales) over a picture.
__kernel void kernel_overlay_image(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination),
                                   LMVT_TEXTURE2D_IN(overlay), float opacity, int is_h_flipped, int is_v_flipped,
                                   float2 offset) {
    LMVT_TEXTURES(source, destination, overlay);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(destination);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    const float4 base = sampled_color(source, size, gid);
    int2 c = gid - convert_int2_rtz(offset);
    const int2 overlay_size = texture_dim(overlay);
    float4 overlay_color = (float4)(0.0f);
    if (c.x >= 0 && c.x < overlay_size.x && c.y >= 0 && c.y < overlay_size.y) {
        // Mirrored as size minus coordinate; the read clamps the one column past the edge.
        if (is_h_flipped)
            c.x = overlay_size.x - c.x;
        if (is_v_flipped)
            c.y = overlay_size.y - c.y;
        overlay_color = read_image(overlay, c);
    }
    const float4 mixed = mix(base, overlay_color, overlay_color.w);
    write_image(destination, gid, blend(base, mixed, LMVT_Normal, (float4)(opacity)));
}
