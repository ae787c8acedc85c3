// A gate layer over the framed picture. kernel_lumivant_overscan_overlay, bound by
// OverscanOverlayKernel:
//   source, destination  the picture (read at destination pixel / destination size) and the
//                        texture written (W x H); never one texture: the item reads other rows
//   overlay              the layer (w x h), centred at offset; where the destination is taller,
//                        it repeats above and below, over the picture one layer height further in
//   opacity, is_h_flipped, is_v_flipped, offset
// Reads are linear and normalised at pixel corners with mirrored repeat.
#ifndef LMVT_OVERSCAN_OVERLAY_H
#define LMVT_OVERSCAN_OVERLAY_H

__kernel void kernel_lumivant_overscan_overlay(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination),
                                               LMVT_TEXTURE2D_IN(overlay), float opacity, uint is_h_flipped,
                                               uint is_v_flipped, float2 offset) {
    LMVT_TEXTURES(source, destination, overlay);
    const Texel2d texel = make_texel2d(destination);
    if (get_texel_boundary(texel))
        return;
    const float2 size = convert_float2(texel.size);
    const int2 layer = texture_dim(overlay);
    const float2 layer_size = convert_float2(layer);
    const int2 g = texel.gid;
    int2 c = g - convert_int2(offset);
    float4 base = (float4)(0.0f, 0.0f, 0.0f, 1.0f);
    if (c.x >= 0 && c.x < layer.x && c.y >= 0 && c.y < layer.y) {
        base = sample_image(source, convert_float2(g) / size);
    } else if (c.y < 0) {
        const int rows = layer.y * (int)ceil((float)(-c.y) / layer_size.y);
        base = sample_image(source, (float2)((float)g.x, (float)(g.y + rows)) / size);
        c.y = layer.y + c.y;
    } else if (c.y >= layer.y) {
        const int rows = layer.y * (int)floor((float)c.y / layer_size.y);
        base = sample_image(source, (float2)((float)g.x, (float)(g.y - rows)) / size);
        c.y = c.y - layer.y;
    }
    const float2 at = (float2)(is_h_flipped ? (float)(layer.x - c.x) : (float)c.x,
                               is_v_flipped ? (float)(layer.y - c.y) : (float)c.y);
    const float4 o = sample_image(overlay, at / layer_size);
    const float4 r = mix(base, o, o.w);
    write_image(destination, g, blend(base, r, LMVT_Normal, (float4)(opacity)));
}

#endif
