// The gate layer of the overscan stage in one pass: the four sides of the fitted gate frame, the
// two perforation strips (the right one mirrored), the exposure, and the perforation mask (1 where
// film is, 0 in the holes). kernel_lumivant_overscan, bound by OverscanAssembleKernel:
//   inTexture            not read
//   outTexture           the layer (W x H, straight alpha)
//   gate_left ... bottom the four frame pieces; left at the left edge, right at the bottom-right
//                        corner, top and bottom between them
//   perforation_left/right  the strips, fitted to the frame's height
//   damage_mask          the mask (W x H)
//   params               an overscan_params_t (OverscanParams.h)
// Every layer is read at integer texels with the nearest sampler.
#ifndef LMVT_OVERSCAN_ASSEMBLE_H
#define LMVT_OVERSCAN_ASSEMBLE_H

inline float4 overscan_draw(float4 colour, float4 texel, float opacity) {
    texel.w *= opacity;
    return blend_normal(colour, texel);
}

inline bool overscan_inside(int2 p, int2 size) { return p.x >= 0 && p.y >= 0 && p.x < size.x && p.y < size.y; }

__kernel void kernel_lumivant_overscan(LMVT_TEXTURE2D_IN(inTexture), LMVT_TEXTURE2D_OUT(outTexture),
                                       LMVT_TEXTURE2D_IN(gate_left), LMVT_TEXTURE2D_IN(gate_right),
                                       LMVT_TEXTURE2D_IN(gate_top), LMVT_TEXTURE2D_IN(gate_bottom),
                                       LMVT_TEXTURE2D_IN(perforation_left), LMVT_TEXTURE2D_IN(perforation_right),
                                       LMVT_TEXTURE2D_OUT(damage_mask), __global const overscan_params_t* params) {
    LMVT_TEXTURES(inTexture, outTexture, gate_left, gate_right, gate_top, gate_bottom, perforation_left,
                  perforation_right, damage_mask);
    const Texel2d texel = make_texel2d(outTexture);
    if (get_texel_boundary(texel))
        return;
    const int2 g = texel.gid;
    const int2 size = texel.size;
    const float opacity = params->opacity;
    const int2 left = texture_dim(gate_left);
    const int2 right = texture_dim(gate_right);
    const int2 bottom = texture_dim(gate_bottom);
    float4 colour = (float4)(0.0f);

    if (g.x < left.x)
        colour = overscan_draw(colour, read_image(gate_left, g), opacity);
    int2 p = g - size + right;
    if (overscan_inside(p, size))
        colour = overscan_draw(colour, read_image(gate_right, p), opacity);
    p = (int2)(g.x - left.x, g.y);
    const int between = size.x - right.x - left.x;
    if (p.x >= 0 && p.x < between)
        colour = overscan_draw(colour, read_image(gate_top, p), opacity);
    p = (int2)(g.x - left.x, g.y - size.y + bottom.y);
    if (p.x >= 0 && p.y >= 0 && p.x < between)
        colour = overscan_draw(colour, read_image(gate_bottom, p), opacity);

    // The strips are drawn within their own size: beyond it the clamped read would repeat their
    // inner column over the picture.
    float left_mask = 0.0f;
    const float left_opacity = params->perforation.left_opacity;
    const float l_shift = params->perforation.l_offset[1] * (float)size.y;
    p = (int2)(g.x, g.y - ((int)l_shift - ((float)(int)l_shift > l_shift ? 1 : 0))); // the floor
    if (left_opacity > 0.0f && overscan_inside(p, min(size, texture_dim(perforation_left)))) {
        const float4 t = read_image(perforation_left, p);
        left_mask = t.w;
        colour = overscan_draw(colour, t, opacity * left_opacity);
    }
    float right_mask = 0.0f;
    const float right_opacity = params->perforation.right_opacity;
    const int2 strip = texture_dim(perforation_right);
    p = (int2)(strip.x - (g.x - (int)(params->perforation.r_offset[0] * (float)size.x)),
               g.y - (int)(params->perforation.r_offset[1] * (float)size.y));
    if (right_opacity > 0.0f && overscan_inside(p, min(size, strip))) {
        const float4 t = read_image(perforation_right, p);
        right_mask = t.w;
        colour = overscan_draw(colour, t, opacity * right_opacity);
    }

    // A negative exposure darkens only the darker pixels; a positive one brightens all.
    const float exposure = params->perforation.exposure;
    if (dot(colour.xyz, (float3)(0.299f, 0.587f, 0.114f)) < 0.5f || exposure >= 0.0f)
        colour = clamp((float4)(colour.xyz * lmvt_exp2(exposure), colour.w), 0.0f, 1.0f);

    const float m = clamp(1.0f - (right_mask + left_mask), 0.0f, 1.0f);
    write_image(damage_mask, g, (float4)(m, m, m, 1.0f));
    write_image(outTexture, g, colour);
}

#endif
