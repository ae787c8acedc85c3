// Gate weave: the frame scaled, rotated about its centre and shifted, as film moves in the gate.
// kernel_gate_weave, bound by GateWeaveKernel from State.gate_weave:
//   source       a copy of the picture (or the picture itself when it is not the destination)
//   destination  written only where the moved picture covers it; elsewhere it keeps what it holds
//   scale        scale: above 1 samples a larger area, so the picture shrinks
//   x, y         translate_x, translate_y: fractions of the width and height, after the rotation
//   rotation     (cos, sin) of angle (radians), taken on the host: per item they cost PoCL more
//                than the rest of the kernel
// Each pixel is read at its corner (x_p / W, y_p / H), bilinearly with mirrored repeat.
#ifndef LMVT_GATE_WEAVE_H
#define LMVT_GATE_WEAVE_H

__kernel void kernel_gate_weave(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination), float scale, float x,
                                float y, float2 rotation) {
    LMVT_TEXTURES(source, destination);
    const Texel2d texel = make_texel2d(destination);
    if (get_texel_boundary(texel))
        return;
    const float2 size = convert_float2(texel.size);
    const float a = size.x / size.y;
    float2 uv = convert_float2(texel.gid) / size - 0.5f;
    uv.y /= a;
    uv *= scale;
    uv = mat2x2_mul_vec2((float4)(rotation.x, rotation.y, -rotation.y, rotation.x), uv);
    uv.y *= a;
    const float2 position = uv + (float2)(x, y) + 0.5f;
    if (!(position.x >= 0.0f && position.x <= 1.0f && position.y >= 0.0f && position.y <= 1.0f))
        return;
    write_image(destination, texel.gid, sample_image(source, position));
}

#endif
