// Luma gradients in a 3 x 3 stencil for the edge masks.
// kernel_derivative_edges, bound by EdgesDetector: source (the blurred image), destination (the
// edges), radius (Options::edge_width), edgeStrength (Options::edge_strength); an item per strip
// of LUMIVANT_EDGES_STRIP pixels of a row.
#ifndef LMVT_EDGES_DETECTOR_CL
#define LMVT_EDGES_DETECTOR_CL

inline float lmvt_edge_luma(texture2d_in source, float2 uv) {
    return dot(sample_image(source, uv).xyz, (float3)(0.299f, 0.587f, 0.114f));
}

// One pixel's edges from the lumas of its 3 x 3 stencil (rows top, middle and bottom, columns left,
// centre and right) and its own colour c.
LMVT_PIXEL_FUNCTION float4 lmvt_edges_of(float tl, float tc, float tr, float ml, float mr, float bl, float bc,
                                         float br, float4 c, float edgeStrength) {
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
    return clamp(3.0f * clamp((float4)(X, Y, Z, O), 0.0f, 1.0f), 0.0f, 1.0f);
}

#ifdef LUMIVANT_TEXTURE_BUFFERS
// The linear filter's place along one axis for the eight pixels of a strip, as sample_image works
// it out (texture.h): the lower texel clamped to the edge, the upper one, and the upper's weight.
LMVT_PIXEL_FUNCTION void lmvt_edges_axis8(float8 p, int n, int* lower, int* upper, float* weight) {
    const float8 u = lmvt_mirror_fold(p) * (float)n - 0.5f;
    const int8 below = lmvt_texel_below(u, (int8)(n));
    vstore8(u - convert_float8(below), 0, weight);
    vstore8(max(below, 0), 0, lower);
    vstore8(min(below + 1, n - 1), 0, upper);
}
#endif

// Each item takes a strip of LUMIVANT_EDGES_STRIP pixels of one row (the launch is sized by it);
// pixels past the row's end are neither computed nor written. With textures as buffers the
// stencil's three rows are placed once for the strip and its columns for the eight pixels at
// once, each luma read as sample_image reads it; elsewhere pixel by pixel through sample_image.
__kernel void kernel_derivative_edges(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination), float radius,
                                      float edgeStrength) {
    LMVT_TEXTURES(source, destination);
    const int x0 = (int)get_global_id(0) * LUMIVANT_EDGES_STRIP;
    const int y = (int)get_global_id(1);
    const int2 size = texture_dim(destination);
    if (x0 >= size.x || y >= size.y)
        return;
    const int n = min(LUMIVANT_EDGES_STRIP, size.x - x0);
    const float dx = radius / (float)texture_width(source);
    const float dy = radius / (float)texture_height(source);
    const float v = size.y > 1 ? (float)y / (float)(size.y - 1) : 0.0f;
#ifdef LUMIVANT_TEXTURE_BUFFERS
    const int2 source_size = texture_dim(source);
    // The normalised column of each pixel of the strip (the strip's last pixel repeated past the row).
    const int8 columns = min(x0 + (int8)(0, 1, 2, 3, 4, 5, 6, 7), size.x - 1);
    const float8 u = size.x > 1 ? convert_float8(columns) / (float)(size.x - 1) : (float8)(0.0f);
    int lower[3][8], upper[3][8];
    float weight[3][8];
    lmvt_edges_axis8(u + (-dx), source_size.x, lower[0], upper[0], weight[0]);
    lmvt_edges_axis8(u + 0.0f, source_size.x, lower[1], upper[1], weight[1]);
    lmvt_edges_axis8(u + dx, source_size.x, lower[2], upper[2], weight[2]);
    // The three rows of the stencil: each one's two texel rows and the lower one's weight.
    __global const float4* row0[3];
    __global const float4* row1[3];
    float row_weight[3];
    for (int r = 0; r < 3; ++r) {
        const float p = v + (r == 0 ? -dy : r == 1 ? 0.0f : dy);
        const float w = lmvt_mirror_fold(p) * (float)source_size.y - 0.5f;
        const int below = lmvt_texel_below(w, source_size.y);
        row_weight[r] = w - (float)below;
        row0[r] = source.texels + max(below, 0) * source_size.x;
        row1[r] = source.texels + min(below + 1, source_size.y - 1) * source_size.x;
    }
    for (int k = 0; k < n; ++k) {
        float luma[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                const float2 a = (float2)(weight[c][k], row_weight[r]);
                const float2 b = 1.0f - a;
                const float4 s = b.x * b.y * row0[r][lower[c][k]] + a.x * b.y * row0[r][upper[c][k]] +
                                 b.x * a.y * row1[r][lower[c][k]] + a.x * a.y * row1[r][upper[c][k]];
                luma[r][c] = dot(s.xyz, (float3)(0.299f, 0.587f, 0.114f));
            }
        const int2 gid = (int2)(x0 + k, y);
        write_image(destination, gid,
                    lmvt_edges_of(luma[0][0], luma[0][1], luma[0][2], luma[1][0], luma[1][2], luma[2][0], luma[2][1],
                                  luma[2][2], sampled_color(source, size, gid), edgeStrength));
    }
#else
    for (int k = 0; k < n; ++k) {
        const int2 gid = (int2)(x0 + k, y);
        const float2 uv = (float2)(size.x > 1 ? (float)gid.x / (float)(size.x - 1) : 0.0f, v);
        write_image(destination, gid,
                    lmvt_edges_of(lmvt_edge_luma(source, uv + (float2)(-dx, -dy)),
                                  lmvt_edge_luma(source, uv + (float2)(0.0f, -dy)),
                                  lmvt_edge_luma(source, uv + (float2)(dx, -dy)),
                                  lmvt_edge_luma(source, uv + (float2)(-dx, 0.0f)),
                                  lmvt_edge_luma(source, uv + (float2)(dx, 0.0f)),
                                  lmvt_edge_luma(source, uv + (float2)(-dx, dy)),
                                  lmvt_edge_luma(source, uv + (float2)(0.0f, dy)),
                                  lmvt_edge_luma(source, uv + (float2)(dx, dy)), sampled_color(source, size, gid),
                                  edgeStrength));
    }
#endif
}

#endif
