// Gamma transfer of a texture (no host class).
__kernel void kernel_gamma(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination), LMVT_GammaParameters params,
                           int direction, float impact) {
    LMVT_TEXTURES(source, destination);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(destination);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    const float4 c = sampled_color(source, size, gid);
    float3 mapped = c.xyz;
    if (direction == LMVT_Forward)
        mapped = (float3)(lmvt_gamma_forward(c.x, params), lmvt_gamma_forward(c.y, params),
                          lmvt_gamma_forward(c.z, params));
    else if (direction == LMVT_Inverse)
        mapped = (float3)(lmvt_gamma_inverse(c.x, params), lmvt_gamma_inverse(c.y, params),
                          lmvt_gamma_inverse(c.z, params));
    write_image(destination, gid, (float4)(c.xyz + (mapped - c.xyz) * impact, c.w));
}
