// Work items and coordinates: one work item per destination texel. The grid is rounded up to
// whole work groups, so every kernel first tests its item against the real size.
#ifndef LUMIVANT_KERNELS_COMMON_H
#define LUMIVANT_KERNELS_COMMON_H

typedef struct {
    int gid;
    int size;
} Texel1d;

typedef struct {
    int2 gid;
    int2 size;
} Texel2d;

typedef struct {
    int4 gid;
    int4 size;
} Texel3d;

LMVT_OVERLOAD Texel2d make_texel2d(texture2d_out destination) {
    Texel2d t;
    t.gid = (int2)((int)get_global_id(0), (int)get_global_id(1));
    t.size = texture_dim(destination);
    return t;
}

// True when the item lies outside its image: it must return without writing.
LMVT_OVERLOAD bool get_texel_boundary(Texel1d t) {
    return t.gid >= t.size;
}
LMVT_OVERLOAD bool get_texel_boundary(Texel2d t) {
    return t.gid.x >= t.size.x || t.gid.y >= t.size.y;
}
LMVT_OVERLOAD bool get_texel_boundary(Texel3d t) {
    return t.gid.x >= t.size.x || t.gid.y >= t.size.y || t.gid.z >= t.size.z;
}

// gid / (size - 1): 0 at the first texel, 1 at the last.
LMVT_OVERLOAD float2 get_texel_coords(Texel2d t) {
    return convert_float2(t.gid) / convert_float2(t.size - 1);
}

// Hash-based random numbers: the same bits give the same number, on every device.
// hash: Bob Jenkins' one-at-a-time mix of one word; four words are folded into one.
LMVT_OVERLOAD inline uint hash(uint x) {
    x += x << 10;
    x ^= x >> 6;
    x += x << 3;
    x ^= x >> 11;
    x += x << 15;
    return x;
}
LMVT_OVERLOAD inline uint hash(uint4 v) { return hash(v.x ^ hash(v.y) ^ hash(v.z) ^ hash(v.w)); }

// The float in [0, 1) whose mantissa is the low 23 bits of m.
inline float float_construct(uint m) {
    return as_float((m & 0x007fffffu) | 0x3f800000u) - 1.0f;
}

// A number in [0, 1) from the bit patterns of the four components.
inline float random(float4 v) { return float_construct(hash(as_uint4(v))); }

// x^y for y > 0 and x >= 0 through exp2 and log2 (0 for x = 0; negative x counts as 0). PoCL runs
// the built-in pow scalar, at about thirty pointwise passes per 24 MP image; this vectorises.
LMVT_OVERLOAD inline float positive_pow(float x, float y) { return exp2(y * log2(fmax(x, 0.0f))); }
LMVT_OVERLOAD inline float3 positive_pow(float3 x, float y) { return exp2(y * log2(fmax(x, 0.0f))); }
LMVT_OVERLOAD inline float4 positive_pow(float4 x, float y) { return exp2(y * log2(fmax(x, 0.0f))); }

#endif
