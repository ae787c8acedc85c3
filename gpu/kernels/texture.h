// Texture access of every kernel, written once for both storages of a texture. The program text
// is made twice: as is, textures are OpenCL images read through the device's samplers; with
// LUMIVANT_TEXTURE_BUFFERS defined, a texture is a row-major buffer of its texels (float4, half4
// or an integer quad, as its pixel format says) passed with its size and format, and the sampler
// rules are written out here. Devices that sample images in hardware take images; CPU devices,
// whose image reads are emulated in software, take buffers.
//
// A kernel declares its textures with LMVT_TEXTURE{1D,2D,3D}_{IN,OUT}(name) and names them all
// once with LMVT_TEXTURES(name, ...) at the top of its body; helpers take them as
// texture{1d,2d,3d}_{in,out}. Then:
//   texture_width / texture_height / texture_depth (t), texture_dim(t) of a 2D texture (int2)
//   read_image(t, intN)    the texel at p, coordinates clamped to the edges (nearest sampler)
//   read_texel(t, intN)    the texel at p, which must lie inside (no clamping: a plain load)
//   sample_image(t, floatN) normalised coordinates, linear filter, mirrored repeat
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
LMVT_OVERLOAD inline void write_image(texture1d_out t, int p, float4 c) { write_imagef(t, p, c); }
LMVT_OVERLOAD inline void write_image(texture2d_out t, int2 p, float4 c) { write_imagef(t, p, c); }
LMVT_OVERLOAD inline void write_image(texture3d_out t, int4 p, float4 c) { write_imagef(t, p, c); }

#else // LUMIVANT_TEXTURE_BUFFERS

// info: width, height, depth and the pixel format (the host's TextureDesc::PixelFormat numbers).
typedef struct {
    __global float4* texels;
    int4 info;
} lmvt_texture;

#define LMVT_FORMAT_HALF 0
#define LMVT_FORMAT_FLOAT 1
#define LMVT_FORMAT_UCHAR 2
#define LMVT_FORMAT_USHORT 3
#define LMVT_FORMAT_UINT 4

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
#define LMVT_TEXTURES_PICK(_1, _2, _3, _4, _5, _6, name, ...) name
#define LMVT_TEXTURES(...)                                                                                             \
    LMVT_TEXTURES_PICK(__VA_ARGS__, LMVT_TEXTURES_6, LMVT_TEXTURES_5, LMVT_TEXTURES_4, LMVT_TEXTURES_3,               \
                       LMVT_TEXTURES_2, LMVT_TEXTURES_1, )(__VA_ARGS__)

inline int texture_width(lmvt_texture t) { return t.info.x; }
inline int texture_height(lmvt_texture t) { return t.info.y; }
inline int texture_depth(lmvt_texture t) { return t.info.z; }
inline int2 texture_dim(lmvt_texture t) { return t.info.xy; }

// The texel at a linear index, converted as the device converts a read_imagef of the format.
inline float4 lmvt_load(lmvt_texture t, long i) {
    switch (t.info.w) {
    case LMVT_FORMAT_FLOAT: return t.texels[i];
    case LMVT_FORMAT_HALF: return vload_half4(i, (__global const half*)t.texels);
    case LMVT_FORMAT_UCHAR: return convert_float4(((__global const uchar4*)t.texels)[i]);
    case LMVT_FORMAT_USHORT: return convert_float4(((__global const ushort4*)t.texels)[i]);
    default: return convert_float4(((__global const uint4*)t.texels)[i]);
    }
}

inline void lmvt_store(lmvt_texture t, long i, float4 c) {
    switch (t.info.w) {
    case LMVT_FORMAT_FLOAT: t.texels[i] = c; break;
    case LMVT_FORMAT_HALF: vstore_half4_rte(c, i, (__global half*)t.texels); break;
    case LMVT_FORMAT_UCHAR: ((__global uchar4*)t.texels)[i] = convert_uchar4_sat_rte(c); break;
    case LMVT_FORMAT_USHORT: ((__global ushort4*)t.texels)[i] = convert_ushort4_sat_rte(c); break;
    default: ((__global uint4*)t.texels)[i] = convert_uint4_sat_rte(c); break;
    }
}

inline long lmvt_index(lmvt_texture t, int x, int y, int z) {
    return ((long)z * t.info.y + y) * t.info.x + x;
}

LMVT_OVERLOAD inline float4 read_texel(lmvt_texture t, int p) { return lmvt_load(t, p); }
LMVT_OVERLOAD inline float4 read_texel(lmvt_texture t, int2 p) { return lmvt_load(t, lmvt_index(t, p.x, p.y, 0)); }
LMVT_OVERLOAD inline float4 read_texel(lmvt_texture t, int4 p) { return lmvt_load(t, lmvt_index(t, p.x, p.y, p.z)); }

// The nearest sampler in texel units with clamp-to-edge addressing.
LMVT_OVERLOAD inline float4 read_image(lmvt_texture t, int p) { return lmvt_load(t, clamp(p, 0, t.info.x - 1)); }
LMVT_OVERLOAD inline float4 read_image(lmvt_texture t, int2 p) {
    const int2 q = clamp(p, (int2)(0), t.info.xy - 1);
    return read_texel(t, q);
}
LMVT_OVERLOAD inline float4 read_image(lmvt_texture t, int4 p) {
    const int4 q = clamp(p, (int4)(0), t.info - 1);
    return read_texel(t, q);
}

LMVT_OVERLOAD inline void write_image(lmvt_texture t, int p, float4 c) { lmvt_store(t, p, c); }
LMVT_OVERLOAD inline void write_image(lmvt_texture t, int2 p, float4 c) { lmvt_store(t, lmvt_index(t, p.x, p.y, 0), c); }
LMVT_OVERLOAD inline void write_image(lmvt_texture t, int4 p, float4 c) {
    lmvt_store(t, lmvt_index(t, p.x, p.y, p.z), c);
}

// The linear filter of normalised coordinates with mirrored-repeat addressing, per axis: the
// coordinate folded into [0, 1], u = s * n - 0.5, the two texels around u clamped to the edges
// and their weight a = u - floor(u).
typedef struct {
    int i0;
    int i1;
    float a;
} lmvt_linear_taps;

inline lmvt_linear_taps lmvt_mirrored_linear(float s, int n) {
    const float folded = fabs(s - 2.0f * rint(0.5f * s));
    const float u = folded * (float)n - 0.5f;
    const float f = floor(u);
    lmvt_linear_taps taps;
    taps.i0 = max((int)f, 0);
    taps.i1 = min((int)f + 1, n - 1);
    taps.a = u - f;
    return taps;
}

LMVT_OVERLOAD inline float4 sample_image(lmvt_texture t, float p) {
    const lmvt_linear_taps x = lmvt_mirrored_linear(p, t.info.x);
    return (1.0f - x.a) * lmvt_load(t, x.i0) + x.a * lmvt_load(t, x.i1);
}

LMVT_OVERLOAD inline float4 sample_image(lmvt_texture t, float2 p) {
    const lmvt_linear_taps x = lmvt_mirrored_linear(p.x, t.info.x);
    const lmvt_linear_taps y = lmvt_mirrored_linear(p.y, t.info.y);
    const long r0 = (long)y.i0 * t.info.x;
    const long r1 = (long)y.i1 * t.info.x;
    return (1.0f - x.a) * (1.0f - y.a) * lmvt_load(t, r0 + x.i0) + x.a * (1.0f - y.a) * lmvt_load(t, r0 + x.i1) +
           (1.0f - x.a) * y.a * lmvt_load(t, r1 + x.i0) + x.a * y.a * lmvt_load(t, r1 + x.i1);
}

LMVT_OVERLOAD inline float4 sample_image(lmvt_texture t, float4 p) {
    const lmvt_linear_taps x = lmvt_mirrored_linear(p.x, t.info.x);
    const lmvt_linear_taps y = lmvt_mirrored_linear(p.y, t.info.y);
    const lmvt_linear_taps z = lmvt_mirrored_linear(p.z, t.info.z);
    const long w = t.info.x;
    const long plane = (long)t.info.x * t.info.y;
    const long r00 = z.i0 * plane + y.i0 * w;
    const long r10 = z.i0 * plane + y.i1 * w;
    const long r01 = z.i1 * plane + y.i0 * w;
    const long r11 = z.i1 * plane + y.i1 * w;
    const float ax = 1.0f - x.a;
    const float ay = 1.0f - y.a;
    const float az = 1.0f - z.a;
    return ax * ay * az * lmvt_load(t, r00 + x.i0) + x.a * ay * az * lmvt_load(t, r00 + x.i1) +
           ax * y.a * az * lmvt_load(t, r10 + x.i0) + x.a * y.a * az * lmvt_load(t, r10 + x.i1) +
           ax * ay * z.a * lmvt_load(t, r01 + x.i0) + x.a * ay * z.a * lmvt_load(t, r01 + x.i1) +
           ax * y.a * z.a * lmvt_load(t, r11 + x.i0) + x.a * y.a * z.a * lmvt_load(t, r11 + x.i1);
}

#endif // LUMIVANT_TEXTURE_BUFFERS

#endif
