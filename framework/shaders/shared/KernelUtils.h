// Small helpers of the film-effect kernels: luma, matrix products and 3 x 3 neighbourhoods.
#ifndef LMVT_KERNEL_UTILS_H
#define LMVT_KERNEL_UTILS_H

#define kIMP_Y_YCbCr_factor ((float3)(0.299f, 0.587f, 0.114f))
#define kIMP_Y_YUV_factor ((float3)(0.2125f, 0.7154f, 0.0721f))
#define kIMP_RGB2SRGB_Gamma 2.4f
#define kIMP_Cielab_X 95.047f
#define kIMP_Cielab_Y 100.000f
#define kIMP_Cielab_Z 108.883f

inline float lum(float3 c) { return dot(c, kIMP_Y_YCbCr_factor); }

inline float max_component(float3 c) { return fmax(c.x, fmax(c.y, c.z)); }

// A 3 x 3 matrix as three rows.
typedef struct {
    float3 x;
    float3 y;
    float3 z;
} LMVT_Float3x3;

// A 2 x 2 matrix (a, b, c, d) read row by row.
inline float2 mat2x2_mul_vec2(float4 m, float2 v) { return (float2)(m.x * v.x + m.y * v.y, m.z * v.x + m.w * v.y); }

LMVT_OVERLOAD inline float3 mat3x3_mul_vec3(LMVT_Float3x3 m, float3 v) {
    return (float3)(dot(m.x, v), dot(m.y, v), dot(m.z, v));
}
// The vector-first form gives the same product: the matrix is not transposed.
LMVT_OVERLOAD inline float3 mat3x3_mul_vec3(float3 v, LMVT_Float3x3 m) {
    return (float3)(dot(m.x, v), dot(m.y, v), dot(m.z, v));
}

typedef struct {
    float3 left;
    float3 center;
    float3 right;
} LMVT_LineColors;

typedef struct {
    LMVT_LineColors top;
    LMVT_LineColors mid;
    LMVT_LineColors bottom;
} LMVT_Kernel3x3Colors;

// One row at normalised coordinates: coord + (-r, y), coord + (0, y), coord + (r, y), r = radius / width.
LMVT_OVERLOAD inline LMVT_LineColors make_LineColors(texture2d_in texture, float2 coord, float y,
                                                     float radius) {
    const float r = radius / (float)texture_width(texture);
    LMVT_LineColors line;
    line.left = sample_image(texture, coord + (float2)(-r, y)).xyz;
    line.center = sample_image(texture, coord + (float2)(0.0f, y)).xyz;
    line.right = sample_image(texture, coord + (float2)(r, y)).xyz;
    return line;
}

// One row at pixel positions, mirrored at the top and left borders, pulled in at the right and bottom.
LMVT_OVERLOAD inline LMVT_LineColors make_LineColors(texture2d_in texture, int2 gid, int y, int radius) {
    const int w = texture_width(texture);
    const int h = texture_height(texture);
    int2 l = gid + (int2)(-radius, y);
    int2 c = gid + (int2)(0, y);
    int2 r = gid + (int2)(radius, y);
    if (l.x <= 0) l.x = -l.x;
    if (l.y <= 0) l.y = -l.y;
    if (l.y >= h) l.y = h - y;
    if (r.x >= w) r.x = w - radius;
    if (r.y >= h) r.y = h - y;
    if (r.y <= 0) r.y = -r.y;
    if (c.x <= 0) c.x = -c.x;
    if (c.y <= 0) c.y = -c.y;
    if (c.y >= h) c.y = h - y;
    const float2 size = (float2)((float)w, (float)h);
    LMVT_LineColors line;
    line.left = sample_image(texture, convert_float2(l) / size).xyz;
    line.center = sample_image(texture, convert_float2(c) / size).xyz;
    line.right = sample_image(texture, convert_float2(r) / size).xyz;
    return line;
}

inline float left_luma(LMVT_LineColors line) { return lum(line.left); }
inline float center_luma(LMVT_LineColors line) { return lum(line.center); }
inline float right_luma(LMVT_LineColors line) { return lum(line.right); }

LMVT_OVERLOAD inline LMVT_Kernel3x3Colors make_Kernel3x3Colors(texture2d_in texture, float2 coord,
                                                               float radius) {
    const float dy = radius / (float)texture_height(texture);
    LMVT_Kernel3x3Colors k;
    k.top = make_LineColors(texture, coord, -dy, radius);
    k.mid = make_LineColors(texture, coord, 0.0f, radius);
    k.bottom = make_LineColors(texture, coord, dy, radius);
    return k;
}

LMVT_OVERLOAD inline LMVT_Kernel3x3Colors make_Kernel3x3Colors(texture2d_in texture, int2 gid, int radius) {
    LMVT_Kernel3x3Colors k;
    k.top = make_LineColors(texture, gid, -radius, radius);
    k.mid = make_LineColors(texture, gid, 0, radius);
    k.bottom = make_LineColors(texture, gid, radius, radius);
    return k;
}

#endif
