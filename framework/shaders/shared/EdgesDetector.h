// Luma gradients in a 3 x 3 stencil for the edge masks.
// kernel_derivative_edges, bound by EdgesDetector: source (the blurred image), destination (the
// edges), radius (Options::edge_width), edgeStrength (Options::edge_strength).
#ifndef LMVT_EDGES_DETECTOR_CL
#define LMVT_EDGES_DETECTOR_CL

inline float lmvt_edge_luma(texture2d_in source, float2 uv) {
    return dot(sample_image(source, uv).xyz, (float3)(0.299f, 0.587f, 0.114f));
}

__kernel void kernel_derivative_edges(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination), float radius,
                                      float edgeStrength) {
    LMVT_TEXTURES(source, destination);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(destination);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    const float2 uv = (float2)(size.x > 1 ? (float)gid.x / (float)(size.x - 1) : 0.0f,
                               size.y > 1 ? (float)gid.y / (float)(size.y - 1) : 0.0f);
    const float dx = radius / (float)texture_width(source);
    const float dy = radius / (float)texture_height(source);
    const float tl = lmvt_edge_luma(source, uv + (float2)(-dx, -dy));
    const float tc = lmvt_edge_luma(source, uv + (float2)(0.0f, -dy));
    const float tr = lmvt_edge_luma(source, uv + (float2)(dx, -dy));
    const float ml = lmvt_edge_luma(source, uv + (float2)(-dx, 0.0f));
    const float mr = lmvt_edge_luma(source, uv + (float2)(dx, 0.0f));
    const float bl = lmvt_edge_luma(source, uv + (float2)(-dx, dy));
    const float bc = lmvt_edge_luma(source, uv + (float2)(0.0f, dy));
    const float br = lmvt_edge_luma(source, uv + (float2)(dx, dy));
    const float4 c = sampled_color(source, size, gid);
    const float l = dot(c.xyz, (float3)(0.299f, 0.587f, 0.114f));
    const float mask = clamp(exp(1.0f - l * l), 0.0f, 1.0f);
    const float vd = (bl + bc + br) - (tl + tc + tr);
    const float hd = (mr + tr + br) - (ml + tl + bl);
    const float X = hd * hd * edgeStrength * mask;
    const float Y = vd * vd * edgeStrength * mask;
    float Z = X * Y;
    const float O = Z;
    if (Z > 0.02f)
        Z = 1.0f;
    write_image(destination, gid, clamp(3.0f * clamp((float4)(X, Y, Z, O), 0.0f, 1.0f), 0.0f, 1.0f));
}

#endif
