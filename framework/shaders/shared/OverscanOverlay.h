// A gate layer over the framed picture. kernel_lumivant_overscan_overlay, bound by
// OverscanOverlayKernel:
//   source, destination  the picture (read at destination pixel / destination size) and the
//                        texture written (W x H); never one texture: the item reads other rows
//   overlay              the layer (w x h), centred at offset; where the destination is taller,
//                        it repeats above and below, over the picture one layer height further in
//   opacity, is_h_flipped, is_v_flipped, offset
// Reads are linear and normalised at pixel corners with mirrored repeat (CornerRead.h).
#ifndef LMVT_OVERSCAN_OVERLAY_H
#define LMVT_OVERSCAN_OVERLAY_H

__kernel void kernel_lumivant_overscan_overlay(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination),
                                               LMVT_TEXTURE2D_IN(overlay), float opacity, uint is_h_flipped,
                                               uint is_v_flipped, float2 offset) {
    LMVT_TEXTURES(source, destination, overlay);
    const Texel2d texel = make_texel2d(destination);
    if (get_texel_boundary(texel))
        return;
    const int2 layer = texture_dim(overlay);
    const int2 g = texel.gid;
    int2 c = g - convert_int2(offset);
    float4 base = (float4)(0.0f, 0.0f, 0.0f, 1.0f);
    if (c.x >= 0 && c.x < layer.x && c.y >= 0 && c.y < layer.y) {
        base = corner_read(source, g);
    } else if (c.y < 0) { // as many layer heights down as reach the centred copy
        base = corner_read(source, (int2)(g.x, g.y + layer.y * ((-c.y + layer.y - 1) / layer.y)));
        c.y = layer.y + c.y;
    } else if (c.y >= layer.y) {
        base = corner_read(source, (int2)(g.x, g.y - layer.y * (c.y / layer.y)));
        c.y = c.y - layer.y;
    }
    const float4 o = corner_read(overlay, (int2)(is_h_flipped ? layer.x - c.x : c.x, is_v_flipped ? layer.y - c.y : c.y));
    const float4 r = mix(base, o, o.w);
    write_image(destination, g, blend(base, r, LMVT_Normal, (float4)(opacity)));
}

#endif
