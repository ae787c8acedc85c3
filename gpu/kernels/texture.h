// Texture access of every kernel, written once for both storages of a texture. The program text
// is made twice: as is, textures are OpenCL images read through the device's samplers; with
// LUMIVANT_TEXTURE_BUFFERS defined, a texture is a row-major buffer of float4 texels passed with
// its size and pixel format, and the sampler rules are written out here. Devices that sample images in hardware take images; CPU devices,
// whose image reads are emulated in software, take buffers.
//
// A kernel declares its textures with LMVT_TEXTURE{1D,2D,3D}_{IN,OUT}(name) and names them all
// once with LMVT_TEXTURES(name, ...) at the top of its body; helpers take them as
// texture{1d,2d,3d}_{in,out}. Then:
//   texture_width / texture_height / texture_depth (t), texture_dim(t) of a 2D texture (int2)
//   read_image(t, intN)    the texel at p, coordinates clamped to the edges (nearest sampler)
//   read_texel(t, intN)    the texel at p, which must lie inside (no clamping: a plain load)
//   sample_image(t, floatN) normalised coordinates, linear filter, mirrored repeat
//   sample_image_inside(t, float4) the same on a 3D texture at coordinates within [0, 1]
//   write_image(t, intN, c)
// N is 1 (int, float), 2 or 4 (the 3D coordinate in .xyz) by the texture's dimensions.
// A kernel may read and write one texture in place only where every item reads nothing but its
// own texel before writing it.
#ifndef LUMIVANT_KERNELS_TEXTURE_H
#define LUMIVANT_KERNELS_TEXTURE_H

#define LMVT_OVERLOAD __attribute__((overloadable))

#ifndef LUMIVANT_TEXTURE_BUFFERS

__constant sampler_t nearest_sampler = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;
__constant sampler_t linear_normalized_sampler =
    CLK_NORMALIZED_COORDS_TRUE | CLK_ADDRESS_MIRRORED_REPEAT | CLK_FILTER_LINEAR;

#define texture1d_in __read_only image1d_t
#define texture1d_out __write_only image1d_t
#define texture2d_in __read_only image2d_t
#define texture2d_out __write_only image2d_t
#define texture3d_in __read_only image3d_t
#define texture3d_out __write_only image3d_t

#define LMVT_TEXTURE1D_IN(name) texture1d_in name
#define LMVT_TEXTURE1D_OUT(name) texture1d_out name
#define LMVT_TEXTURE2D_IN(name) texture2d_in name
#define LMVT_TEXTURE2D_OUT(name) texture2d_out name
#define LMVT_TEXTURE3D_IN(name) texture3d_in name
#define LMVT_TEXTURE3D_OUT(name) texture3d_out name
#define LMVT_TEXTURES(...) (void)0

#define LMVT_IMAGE_QUERIES(type)                                                                                       \
    LMVT_OVERLOAD inline int texture_width(type t) { return get_image_width(t); }                                      \
    LMVT_OVERLOAD inline int texture_height(type t) { return get_image_height(t); }
LMVT_OVERLOAD inline int texture_width(texture1d_in t) { return get_image_width(t); }
LMVT_OVERLOAD inline int texture_width(texture1d_out t) { return get_image_width(t); }
LMVT_IMAGE_QUERIES(texture2d_in)
LMVT_IMAGE_QUERIES(texture2d_out)
LMVT_IMAGE_QUERIES(texture3d_in)
LMVT_IMAGE_QUERIES(texture3d_out)
#undef LMVT_IMAGE_QUERIES
LMVT_OVERLOAD inline int texture_depth(texture3d_in t) { return get_image_depth(t); }
LMVT_OVERLOAD inline int texture_depth(texture3d_out t) { return get_image_depth(t); }
LMVT_OVERLOAD inline int2 texture_dim(texture2d_in t) { return get_image_dim(t); }
LMVT_OVERLOAD inline int2 texture_dim(texture2d_out t) { return get_image_dim(t); }

LMVT_OVERLOAD inline float4 read_image(texture1d_in t, int p) { return read_imagef(t, nearest_sampler, p); }
LMVT_OVERLOAD inline float4 read_image(texture2d_in t, int2 p) { return read_imagef(t, nearest_sampler, p); }
LMVT_OVERLOAD inline float4 read_image(texture3d_in t, int4 p) { return read_imagef(t, nearest_sampler, p); }
LMVT_OVERLOAD inline float4 read_texel(texture1d_in t, int p) { return read_imagef(t, nearest_sampler, p); }
LMVT_OVERLOAD inline float4 read_texel(texture2d_in t, int2 p) { return read_imagef(t, nearest_sampler, p); }
LMVT_OVERLOAD inline float4 read_texel(texture3d_in t, int4 p) { return read_imagef(t, nearest_sampler, p); }
LMVT_OVERLOAD inline float4 sample_image(texture1d_in t, float p) {
    return read_imagef(t, linear_normalized_sampler, p);
}
LMVT_OVERLOAD inline float4 sample_image(texture2d_in t, float2 p) {
    return read_imagef(t, linear_normalized_sampler, p);
}
LMVT_OVERLOAD inline float4 sample_image(texture3d_in t, float4 p) {
    return read_imagef(t, linear_normalized_sampler, p);
}
inline float4 sample_image_inside(texture3d_in t, float4 p) { return read_imagef(t, linear_normalized_sampler, p); }
LMVT_OVERLOAD inline void write_image(texture1d_out t, int p, float4 c) { write_imagef(t, p, c); }
LMVT_OVERLOAD inline void write_image(texture2d_out t, int2 p, float4 c) { write_imagef(t, p, c); }
LMVT_OVERLOAD inline void write_image(texture3d_out t, int4 p, float4 c) { write_imagef(t, p, c); }

#else // LUMIVANT_TEXTURE_BUFFERS

// Every texel is 16 bytes whatever the pixel format, so kernels read and write plain float4s and
// never test a format per texel (that test stops PoCL from vectorising a kernel: a pointwise pass
// ran four times slower with it). Half-float textures hold floats rounded to half precision on
// every write, as an image of halves does; integer formats hold their values as uint32 bits
// (only the host reads them, as from images). The host converts at upload and read-back.
// info: width, height, depth and the pixel format (the host's TextureDesc::PixelFormat numbers).
typedef struct {
    __global float4* texels;
    int4 info;
} lmvt_texture;

#define LMVT_FORMAT_HALF 0

typedef lmvt_texture texture1d_in;
typedef lmvt_texture texture1d_out;
typedef lmvt_texture texture2d_in;
typedef lmvt_texture texture2d_out;
typedef lmvt_texture texture3d_in;
typedef lmvt_texture texture3d_out;

#define LMVT_TEXTURE_PARAMETERS(name) __global float4 *name##_texels, int4 name##_info
#define LMVT_TEXTURE1D_IN(name) LMVT_TEXTURE_PARAMETERS(name)
#define LMVT_TEXTURE1D_OUT(name) LMVT_TEXTURE_PARAMETERS(name)
#define LMVT_TEXTURE2D_IN(name) LMVT_TEXTURE_PARAMETERS(name)
#define LMVT_TEXTURE2D_OUT(name) LMVT_TEXTURE_PARAMETERS(name)
#define LMVT_TEXTURE3D_IN(name) LMVT_TEXTURE_PARAMETERS(name)
#define LMVT_TEXTURE3D_OUT(name) LMVT_TEXTURE_PARAMETERS(name)

#define LMVT_TEXTURE_OF(name) const lmvt_texture name = {name##_texels, name##_info}
#define LMVT_TEXTURES_1(a) LMVT_TEXTURE_OF(a)
#define LMVT_TEXTURES_2(a, b) LMVT_TEXTURE_OF(a); LMVT_TEXTURES_1(b)
#define LMVT_TEXTURES_3(a, b, c) LMVT_TEXTURE_OF(a); LMVT_TEXTURES_2(b, c)
#define LMVT_TEXTURES_4(a, b, c, d) LMVT_TEXTURE_OF(a); LMVT_TEXTURES_3(b, c, d)
#define LMVT_TEXTURES_5(a, b, c, d, e) LMVT_TEXTURE_OF(a); LMVT_TEXTURES_4(b, c, d, e)
#define LMVT_TEXTURES_6(a, b, c, d, e, f) LMVT_TEXTURE_OF(a); LMVT_TEXTURES_5(b, c, d, e, f)
#define LMVT_TEXTURES_7(a, b, c, d, e, f, g) LMVT_TEXTURE_OF(a); LMVT_TEXTURES_6(b, c, d, e, f, g)
#define LMVT_TEXTURES_8(a, b, c, d, e, f, g, h) LMVT_TEXTURE_OF(a); LMVT_TEXTURES_7(b, c, d, e, f, g, h)
#define LMVT_TEXTURES_9(a, b, c, d, e, f, g, h, i) LMVT_TEXTURE_OF(a); LMVT_TEXTURES_8(b, c, d, e, f, g, h, i)
#define LMVT_TEXTURES_PICK(_1, _2, _3, _4, _5, _6, _7, _8, _9, name, ...) name
#define LMVT_TEXTURES(...)                                                                                             \
    LMVT_TEXTURES_PICK(__VA_ARGS__, LMVT_TEXTURES_9, LMVT_TEXTURES_8, LMVT_TEXTURES_7, LMVT_TEXTURES_6,               \
                       LMVT_TEXTURES_5, LMVT_TEXTURES_4, LMVT_TEXTURES_3, LMVT_TEXTURES_2, LMVT_TEXTURES_1, )(__VA_ARGS__)

inline int texture_width(lmvt_texture t) { return t.info.x; }
inline int texture_height(lmvt_texture t) { return t.info.y; }
inline int texture_depth(lmvt_texture t) { return t.info.z; }
inline int2 texture_dim(lmvt_texture t) { return t.info.xy; }

// The float nearest to the half nearest to c (ties to even): half's 11-bit precision, its
// subnormals in steps of 2^-24 below 2^-14, and infinity from 65520 on.
inline float4 lmvt_half_precision(float4 c) {
    const uint4 x = as_uint4(c);
    const uint4 sign = x & 0x80000000u;
    const uint4 a = x & 0x7fffffffu;
    const uint4 normal = (a + 0xfffu + ((a >> 13) & 1u)) & 0xffffe000u;
    const uint4 subnormal = as_uint4(rint(as_float4(a) * 16777216.0f) * 5.9604644775390625e-8f);
    uint4 r = select(normal, subnormal, a < 0x38800000u);
    r = select(r, (uint4)(0x7f800000u), a >= 0x477ff000u);
    r = select(r, a, a > 0x7f800000u); // not a number stays one
    return as_float4(r | sign);
}

// Texels are addressed by int: a texture holds fewer than 2^31 texels (the host refuses more).
// Helpers here return single values: PoCL ran kernels several times slower when a helper returned
// a record of texels or of tap positions.
LMVT_OVERLOAD inline float4 read_texel(lmvt_texture t, int p) { return t.texels[p]; }
LMVT_OVERLOAD inline float4 read_texel(lmvt_texture t, int2 p) { return t.texels[p.y * t.info.x + p.x]; }
LMVT_OVERLOAD inline float4 read_texel(lmvt_texture t, int4 p) {
    return t.texels[(p.z * t.info.y + p.y) * t.info.x + p.x];
}

// The nearest sampler in texel units with clamp-to-edge addressing.
LMVT_OVERLOAD inline float4 read_image(lmvt_texture t, int p) { return read_texel(t, clamp(p, 0, t.info.x - 1)); }
LMVT_OVERLOAD inline float4 read_image(lmvt_texture t, int2 p) {
    return read_texel(t, clamp(p, (int2)(0), t.info.xy - 1));
}
LMVT_OVERLOAD inline float4 read_image(lmvt_texture t, int4 p) {
    return read_texel(t, (int4)(clamp(p.xyz, (int3)(0), t.info.xyz - 1), 0));
}

LMVT_OVERLOAD inline void write_image(lmvt_texture t, int p, float4 c) {
    t.texels[p] = t.info.w == LMVT_FORMAT_HALF ? lmvt_half_precision(c) : c;
}
LMVT_OVERLOAD inline void write_image(lmvt_texture t, int2 p, float4 c) { write_image(t, p.y * t.info.x + p.x, c); }
LMVT_OVERLOAD inline void write_image(lmvt_texture t, int4 p, float4 c) {
    write_image(t, (p.z * t.info.y + p.y) * t.info.x + p.x, c);
}

// The linear filter of normalised coordinates with mirrored-repeat addressing, per axis: the
// coordinate folded into [0, 1], u = s * n - 0.5, the texels i0 = floor(u) and i0 + 1 clamped to
// the edges, weighted by a = u - floor(u). Written on vectors of the axes: per-axis scalar code
// ran at a third of the speed. rint and floor are calls on PoCL: conversions in their place more
// than halve the filter's time. Saturated and kept within [-1, n - 1], a coordinate that is not a
// number, infinite or beyond int's range reads texels inside the texture, never outside.
#define LMVT_LINEAR_AXES(F, I)                                                                                         \
    LMVT_OVERLOAD inline F lmvt_mirror_fold(F p) {                                                                     \
        return fabs(p - 2.0f * convert_##F(convert_##I##_sat_rte(0.5f * p)));                                        \
    }                                                                                                                  \
    /* floor(u): the truncation, one less where it rounded up. */                                                      \
    LMVT_OVERLOAD inline I lmvt_texel_below(F u, I n) {                                                                \
        const I below = convert_##I##_sat(u);                                                                          \
        return clamp(below - select((I)(0), (I)(1), convert_##F(below) > u), (I)(-1), n - 1);                         \
    }
LMVT_LINEAR_AXES(float, int)
LMVT_LINEAR_AXES(float2, int2)
LMVT_LINEAR_AXES(float3, int3)
LMVT_LINEAR_AXES(float8, int8)
#undef LMVT_LINEAR_AXES

LMVT_OVERLOAD inline float4 sample_image(lmvt_texture t, float p) {
    const float u = lmvt_mirror_fold(p) * (float)t.info.x - 0.5f;
    const int below = lmvt_texel_below(u, t.info.x);
    const int i0 = max(below, 0);
    const int i1 = min(below + 1, t.info.x - 1);
    return mix(t.texels[i0], t.texels[i1], u - (float)below);
}

LMVT_OVERLOAD inline float4 sample_image(lmvt_texture t, float2 p) {
    const float2 u = lmvt_mirror_fold(p) * convert_float2(t.info.xy) - 0.5f;
    const int2 below = lmvt_texel_below(u, t.info.xy);
    const float2 a = u - convert_float2(below);
    const int2 i0 = max(below, 0);
    const int2 i1 = min(below + 1, t.info.xy - 1);
    __global const float4* r0 = t.texels + i0.y * t.info.x;
    __global const float4* r1 = t.texels + i1.y * t.info.x;
    const float2 b = 1.0f - a;
    return b.x * b.y * r0[i0.x] + a.x * b.y * r0[i1.x] + b.x * a.y * r1[i0.x] + a.x * a.y * r1[i1.x];
}

// The trilinear filter at coordinates s in [0, 1] on every axis.
inline float4 lmvt_trilinear(lmvt_texture t, float3 s) {
    const float3 u = s * convert_float3(t.info.xyz) - 0.5f;
    const int3 below = lmvt_texel_below(u, t.info.xyz);
    const float3 a = u - convert_float3(below);
    const int3 i0 = max(below, 0);
    const int3 i1 = min(below + 1, t.info.xyz - 1);
    const int w = t.info.x;
    const int plane = t.info.x * t.info.y;
    __global const float4* r00 = t.texels + i0.z * plane + i0.y * w;
    __global const float4* r10 = t.texels + i0.z * plane + i1.y * w;
    __global const float4* r01 = t.texels + i1.z * plane + i0.y * w;
    __global const float4* r11 = t.texels + i1.z * plane + i1.y * w;
    return mix(mix(mix(r00[i0.x], r00[i1.x], a.x), mix(r10[i0.x], r10[i1.x], a.x), a.y),
               mix(mix(r01[i0.x], r01[i1.x], a.x), mix(r11[i0.x], r11[i1.x], a.x), a.y), a.z);
}

LMVT_OVERLOAD inline float4 sample_image(lmvt_texture t, float4 p) {
    return lmvt_trilinear(t, lmvt_mirror_fold(p.xyz));
}

// Coordinates the caller has clamped to [0, 1] need no folding (a third of a cube lookup's time).
inline float4 sample_image_inside(lmvt_texture t, float4 p) { return lmvt_trilinear(t, p.xyz); }

#endif // LUMIVANT_TEXTURE_BUFFERS

// Sixteen texels of one row from p on (p.x + 15 inside the texture) as four float16 channels, and
// back: kernels that work on a run of pixels as vectors of one channel. In buffer storage four
// 64-byte loads or stores and a transpose, in place of sixteen texels taken apart channel by
// channel; a half-float texture is written texel by texel (write_image rounds each).
typedef union {
    float16 v;
    float s[16];
} lmvt_run16;

// Texel by texel, the first n texels of the run (a read repeats the last for the rest).
inline void read_run16_texels(texture2d_in t, int2 p, int n, float16* r, float16* g, float16* b, float16* a) {
    lmvt_run16 rr, gg, bb, aa;
    for (int i = 0; i < 16; ++i) {
        const float4 c = read_texel(t, (int2)(p.x + min(i, n - 1), p.y));
        rr.s[i] = c.x;
        gg.s[i] = c.y;
        bb.s[i] = c.z;
        aa.s[i] = c.w;
    }
    *r = rr.v;
    *g = gg.v;
    *b = bb.v;
    *a = aa.v;
}
inline void write_run16_texels(texture2d_out t, int2 p, int n, float16 r, float16 g, float16 b, float16 a) {
    const lmvt_run16 rr = {r}, gg = {g}, bb = {b}, aa = {a};
    for (int i = 0; i < n; ++i)
        write_image(t, (int2)(p.x + i, p.y), (float4)(rr.s[i], gg.s[i], bb.s[i], aa.s[i]));
}

// Four texels at any texel's address (vload16 and vstore16 of global memory are missing from some
// compilers' OpenCL C 2.0).
typedef float16 lmvt_four_texels __attribute__((aligned(16)));

#ifdef LUMIVANT_TEXTURE_BUFFERS

inline void read_run16(texture2d_in t, int2 p, float16* r, float16* g, float16* b, float16* a) {
    __global const lmvt_four_texels* row = (__global const lmvt_four_texels*)(t.texels + p.y * t.info.x + p.x);
    // Lane k (128 bits) of load m is texel 4 m + k. Interleaving loads 0 and 1, and 2 and 3, in
    // each lane, then their halves, leaves in lane k of each channel the texels k, 4 + k, 8 + k and
    // 12 + k; one permutation per channel puts them in order. Two-operand steps: a swizzle of four
    // loads at once compiled to some hundred single-element moves.
    const float16 q0 = row[0];
    const float16 q1 = row[1];
    const float16 q2 = row[2];
    const float16 q3 = row[3];
    const float16 lo01 = (float16)(q0.s0, q1.s0, q0.s1, q1.s1, q0.s4, q1.s4, q0.s5, q1.s5, q0.s8, q1.s8, q0.s9, q1.s9,
                                   q0.sc, q1.sc, q0.sd, q1.sd);
    const float16 hi01 = (float16)(q0.s2, q1.s2, q0.s3, q1.s3, q0.s6, q1.s6, q0.s7, q1.s7, q0.sa, q1.sa, q0.sb, q1.sb,
                                   q0.se, q1.se, q0.sf, q1.sf);
    const float16 lo23 = (float16)(q2.s0, q3.s0, q2.s1, q3.s1, q2.s4, q3.s4, q2.s5, q3.s5, q2.s8, q3.s8, q2.s9, q3.s9,
                                   q2.sc, q3.sc, q2.sd, q3.sd);
    const float16 hi23 = (float16)(q2.s2, q3.s2, q2.s3, q3.s3, q2.s6, q3.s6, q2.s7, q3.s7, q2.sa, q3.sa, q2.sb, q3.sb,
                                   q2.se, q3.se, q2.sf, q3.sf);
    *r = ((float16)(lo01.s01, lo23.s01, lo01.s45, lo23.s45, lo01.s89, lo23.s89, lo01.scd, lo23.scd)).s048c159d26ae37bf;
    *g = ((float16)(lo01.s23, lo23.s23, lo01.s67, lo23.s67, lo01.sab, lo23.sab, lo01.sef, lo23.sef)).s048c159d26ae37bf;
    *b = ((float16)(hi01.s01, hi23.s01, hi01.s45, hi23.s45, hi01.s89, hi23.s89, hi01.scd, hi23.scd)).s048c159d26ae37bf;
    *a = ((float16)(hi01.s23, hi23.s23, hi01.s67, hi23.s67, hi01.sab, hi23.sab, hi01.sef, hi23.sef)).s048c159d26ae37bf;
}
inline void write_run16(texture2d_out t, int2 p, float16 r, float16 g, float16 b, float16 a) {
    if (t.info.w == LMVT_FORMAT_HALF) {
        write_run16_texels(t, p, 16, r, g, b, a);
        return;
    }
    // Texel j of the run is component j of each channel: quarter k holds texels 4 k .. 4 k + 3.
    __global lmvt_four_texels* row = (__global lmvt_four_texels*)(t.texels + p.y * t.info.x + p.x);
    row[0] = (float16)((float4)(r.s0, g.s0, b.s0, a.s0), (float4)(r.s1, g.s1, b.s1, a.s1),
                       (float4)(r.s2, g.s2, b.s2, a.s2), (float4)(r.s3, g.s3, b.s3, a.s3));
    row[1] = (float16)((float4)(r.s4, g.s4, b.s4, a.s4), (float4)(r.s5, g.s5, b.s5, a.s5),
                       (float4)(r.s6, g.s6, b.s6, a.s6), (float4)(r.s7, g.s7, b.s7, a.s7));
    row[2] = (float16)((float4)(r.s8, g.s8, b.s8, a.s8), (float4)(r.s9, g.s9, b.s9, a.s9),
                       (float4)(r.sa, g.sa, b.sa, a.sa), (float4)(r.sb, g.sb, b.sb, a.sb));
    row[3] = (float16)((float4)(r.sc, g.sc, b.sc, a.sc), (float4)(r.sd, g.sd, b.sd, a.sd),
                       (float4)(r.se, g.se, b.se, a.se), (float4)(r.sf, g.sf, b.sf, a.sf));
}
#else
inline void read_run16(texture2d_in t, int2 p, float16* r, float16* g, float16* b, float16* a) {
    read_run16_texels(t, p, 16, r, g, b, a);
}
inline void write_run16(texture2d_out t, int2 p, float16 r, float16 g, float16 b, float16 a) {
    write_run16_texels(t, p, 16, r, g, b, a);
}
#endif

// A run of which only the first n texels (1 <= n <= 16) lie inside the texture: the read repeats
// the last of them, the write leaves the rest alone.
inline void read_run16_within(texture2d_in t, int2 p, int n, float16* r, float16* g, float16* b, float16* a) {
    if (n == 16) {
        read_run16(t, p, r, g, b, a);
    } else {
        read_run16_texels(t, p, n, r, g, b, a);
    }
}
inline void write_run16_within(texture2d_out t, int2 p, int n, float16 r, float16 g, float16 b, float16 a) {
    if (n == 16) {
        write_run16(t, p, r, g, b, a);
    } else {
        write_run16_texels(t, p, n, r, g, b, a);
    }
}

#endif
