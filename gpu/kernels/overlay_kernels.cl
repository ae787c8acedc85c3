// Compositing of a fitted overlay image (false-colour bars and scales) over a picture.
__kernel void kernel_overlay_image(read_only image2d_t source, write_only image2d_t destination,
                                   read_only image2d_t overlay, float opacity, int is_h_flipped, int is_v_flipped,
                                   float2 offset) {
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = (int2)(get_image_width(destination), get_image_height(destination));
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    const float4 base = sampled_color(source, size, gid);
    int2 c = gid - convert_int2_rtz(offset);
    const int2 overlay_size = (int2)(get_image_width(overlay), get_image_height(overlay));
    float4 overlay_color = (float4)(0.0f);
    if (c.x >= 0 && c.x < overlay_size.x && c.y >= 0 && c.y < overlay_size.y) {
        // Mirrored as size minus coordinate; the read clamps the one column past the edge.
        if (is_h_flipped)
            c.x = overlay_size.x - c.x;
        if (is_v_flipped)
            c.y = overlay_size.y - c.y;
        overlay_color = read_imagef(overlay, nearest_sampler, c);
    }
    const float4 mixed = mix(base, overlay_color, overlay_color.w);
    write_imagef(destination, gid, blend(base, mixed, LMVT_Normal, (float4)(opacity)));
}
