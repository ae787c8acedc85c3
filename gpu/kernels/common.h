// Work items and coordinates: one work item per destination texel. The grid is rounded up to
// whole work groups, so every kernel first tests its item against the real size.
#ifndef LUMIVANT_KERNELS_COMMON_H
#define LUMIVANT_KERNELS_COMMON_H

// A stage's pixel function, called by its own kernel and by a fused run of stages: always inlined,
// since a fused run calls some of them more than once and the compiler would otherwise keep them as
// calls (passing every texture by value per pixel).
#define LMVT_PIXEL_FUNCTION inline __attribute__((always_inline))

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

// exp2 and log2 written out as polynomials: PoCL calls its scalar library functions out of line at
// about a hundred cycles each, which dominated kernels raising colours to powers. Both are exact
// to a few units in the last place over the range the kernels use.
// Written once for float4, for float8 (the pixels of a strip, FilmHalationBloomMixer.h) and for
// float16 (sixteen pixels of a run at once, FilmGrain.h).
// 2^v, 0 below 2^-126 and at most 2^127.
// log2 of a positive normal x: x = m 2^e with m in [sqrt(1/2), sqrt(2)), and
// log2 m = 2 / ln 2 (t + t^3 / 3 + t^5 / 5 + t^7 / 7 + t^9 / 9), t = (m - 1) / (m + 1) in +-0.172.
#define LMVT_EXP2_LOG2(F, I)                                                                                           \
    LMVT_OVERLOAD inline F lmvt_exp2(F v) {                                                                            \
        v = fmin(v, 127.0f);                                                                                           \
        const F i = floor(v);                                                                                          \
        /* 2^f = sqrt(2) e^z with z = (f - 0.5) ln 2 in [-0.347, 0.347]: Taylor terms up to z^6. */                    \
        const F z = (v - i - 0.5f) * 0.693147181f;                                                                     \
        F p = 1.0f / 720.0f;                                                                                           \
        p = fma(p, z, 1.0f / 120.0f);                                                                                  \
        p = fma(p, z, 1.0f / 24.0f);                                                                                   \
        p = fma(p, z, 1.0f / 6.0f);                                                                                    \
        p = fma(p, z, 0.5f);                                                                                           \
        p = fma(p, z, 1.0f);                                                                                           \
        p = fma(p, z, 1.0f);                                                                                           \
        const F scale = as_##F((convert_##I(i) + 127) << 23);                                                          \
        return select(p * 1.41421356f * scale, (F)(0.0f), isless(v, -126.0f));                                        \
    }                                                                                                                  \
    LMVT_OVERLOAD inline F lmvt_log2_positive(F x) {                                                                   \
        const I bits = as_##I(x);                                                                                      \
        I e = ((bits >> 23) & 0xff) - 127;                                                                             \
        F m = as_##F((bits & 0x007fffff) | 0x3f800000);                                                                \
        const I high = isgreater(m, 1.41421356f);                                                                      \
        m = select(m, m * 0.5f, high);                                                                                 \
        e = e - high; /* a true comparison is -1 */                                                                    \
        const F t = (m - 1.0f) / (m + 1.0f);                                                                           \
        const F t2 = t * t;                                                                                            \
        F p = 1.0f / 9.0f;                                                                                             \
        p = fma(p, t2, 1.0f / 7.0f);                                                                                   \
        p = fma(p, t2, 1.0f / 5.0f);                                                                                   \
        p = fma(p, t2, 1.0f / 3.0f);                                                                                   \
        p = fma(p, t2, 1.0f);                                                                                          \
        return convert_##F(e) + 2.88539008f * t * p;                                                                   \
    }
LMVT_EXP2_LOG2(float4, int4)
LMVT_EXP2_LOG2(float8, int8)
LMVT_EXP2_LOG2(float16, int16)
#undef LMVT_EXP2_LOG2
LMVT_OVERLOAD inline float lmvt_exp2(float v) { return lmvt_exp2((float4)(v)).x; }
LMVT_OVERLOAD inline float2 lmvt_exp2(float2 v) { return lmvt_exp2((float4)(v, 0.0f, 0.0f)).xy; }
LMVT_OVERLOAD inline float3 lmvt_exp2(float3 v) { return lmvt_exp2((float4)(v, 0.0f)).xyz; }
LMVT_OVERLOAD inline float lmvt_log2_positive(float x) { return lmvt_log2_positive((float4)(x)).x; }
LMVT_OVERLOAD inline float2 lmvt_log2_positive(float2 x) { return lmvt_log2_positive((float4)(x, 1.0f, 1.0f)).xy; }
LMVT_OVERLOAD inline float3 lmvt_log2_positive(float3 x) { return lmvt_log2_positive((float4)(x, 1.0f)).xyz; }

// e^v and the natural logarithm of a positive normal x through the two above.
#define LMVT_NATURAL_EXP_LOG(T)                                                                                        \
    LMVT_OVERLOAD inline T lmvt_exp(T v) { return lmvt_exp2(v * M_LOG2E_F); }                                          \
    LMVT_OVERLOAD inline T lmvt_log_positive(T x) { return lmvt_log2_positive(x) * M_LN2_F; }
LMVT_NATURAL_EXP_LOG(float)
LMVT_NATURAL_EXP_LOG(float2)
LMVT_NATURAL_EXP_LOG(float3)
#undef LMVT_NATURAL_EXP_LOG

// x^y for y > 0 and x >= 0 (0 for x = 0; negative x counts as 0): the one power of the kernels.
LMVT_OVERLOAD inline float4 positive_pow(float4 x, float4 y) {
    return select(lmvt_exp2(y * lmvt_log2_positive(x)), (float4)(0.0f), islessequal(x, 0.0f));
}
LMVT_OVERLOAD inline float4 positive_pow(float4 x, float y) { return positive_pow(x, (float4)(y)); }
LMVT_OVERLOAD inline float3 positive_pow(float3 x, float y) { return positive_pow((float4)(x, 1.0f), y).xyz; }
LMVT_OVERLOAD inline float positive_pow(float x, float y) { return positive_pow((float4)(x), y).x; }
LMVT_OVERLOAD inline float16 positive_pow(float16 x, float y) {
    return select(lmvt_exp2(y * lmvt_log2_positive(x)), (float16)(0.0f), islessequal(x, 0.0f));
}
// On the pixels of a strip, also with log2 x given, for several powers of one x.
LMVT_OVERLOAD inline float8 positive_pow_of_log2(float8 x, float8 log2_x, float y) {
    return select(lmvt_exp2(y * log2_x), (float8)(0.0f), islessequal(x, 0.0f));
}
LMVT_OVERLOAD inline float8 positive_pow(float8 x, float y) {
    return positive_pow_of_log2(x, lmvt_log2_positive(x), y);
}

#endif
