// One texture placed at a pixel offset inside another. kernel_lumivant_viewport_overlay, bound by
// ViewportOverlayKernel:
//   source               not read
//   destination          the texture written
//   overlay              drawn from offset on (linear at pixel corners, CornerRead.h); every other
//                        pixel is opaque red
//   offset               in destination pixels
#ifndef LMVT_VIEWPORT_OVERLAY_H
#define LMVT_VIEWPORT_OVERLAY_H

__kernel void kernel_lumivant_viewport_overlay(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination),
                                               LMVT_TEXTURE2D_IN(overlay), float2 offset) {
    LMVT_TEXTURES(source, destination, overlay);
    const Texel2d texel = make_texel2d(destination);
    if (get_texel_boundary(texel))
        return;
    const int2 layer = texture_dim(overlay);
    const int2 c = convert_int2(convert_float2(texel.gid) - offset);
    float4 colour = (float4)(1.0f, 0.0f, 0.0f, 1.0f);
    if (c.x >= 0 && c.y >= 0 && c.x < layer.x && c.y < layer.y) {
        const float4 o = corner_read(overlay, c);
        colour = mix((float4)(0.0f, 0.0f, 0.0f, 1.0f), o, o.w);
    }
    write_image(destination, texel.gid, colour);
}

#endif
