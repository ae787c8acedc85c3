// Functions shared by the grain stages (film grain, scan grain) and the tone bands the
// compression and colour head stages split the image into.
#ifndef LMVT_GRAIN_UTILS_H
#define LMVT_GRAIN_UTILS_H

// A Gaussian bell of width point around mu: 1 at mu, exp(-0.5) at a distance of point.
inline float get_split_opacity(float luma, float mu, float point) {
    const float d = (luma - mu) / point;
    return exp(-0.5f * d * d);
}

inline float get_split_compression(float luma, float mu, float point) { return get_split_opacity(luma, mu, point); }

// The weight of a grain band (shadows 0, midtones 0.5, highlights 1) at a luma.
inline float get_grain_opacity(float luma, float mu) { return get_split_opacity(luma, mu, 0.2f); }

// The overlay blend of grain over a base, per channel, clamped to [0, 1].
inline float3 blendOverlay(float3 base, float3 blend) {
    const float3 low = 2.0f * base * blend;
    const float3 high = 1.0f - 2.0f * (1.0f - base) * (1.0f - blend);
    return clamp(select(high, low, islessequal(base, (float3)(0.5f))), 0.0f, 1.0f);
}

inline float4 grain_fract(float4 x) { return x - floor(x); }

inline float4 grad4(float j, float4 ip) {
    float4 p;
    p.xyz = floor(grain_fract((float4)(j) * ip).xyz * 7.0f) * ip.z - 1.0f;
    p.w = 1.5f - (fabs(p.x) + fabs(p.y) + fabs(p.z));
    return p;
}

// A hash-random gradient of the four values and the time t. Its x, y and z are equal.
inline float4 snoise(float t, float4 v) {
    const float r = random(v);
    const float4 tt = (float4)(t);
    const float u = random(mix((float4)(r), tt, tt * v));
    return grad4(0.5f, (float4)(u));
}

inline float fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

// tc (in [0, 1] over a width x height frame) rotated about the frame's centre by the angle whose
// sine and cosine are given, in pixel proportions.
inline float2 coord_rot_sc(float2 tc, float s, float c, float width, float height) {
    const float aspect = width / height;
    const float x = 2.0f * tc.x - 1.0f;
    const float y = 2.0f * tc.y - 1.0f;
    const float rx = x * aspect * c - y * s;
    const float ry = y * c + x * aspect * s;
    return (float2)((rx / aspect) * 0.5f + 0.5f, ry * 0.5f + 0.5f);
}

inline float2 coord_rot(float2 tc, float angle, float width, float height) {
    float c;
    const float s = sincos(angle, &c);
    return coord_rot_sc(tc, s, c, width, height);
}

// The seed of one noise field: a plane (colour channel) at a time and a lattice unit.
inline uint grain_noise_seed(float timer, float unit, uint plane) {
    return hash(as_uint(timer) ^ hash(as_uint(unit) ^ hash(plane + 0x9e3779b9u)));
}

// An integer hash with good avalanche in every bit (lowbias32).
inline uint lattice_hash(uint x) {
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

// The dot product of a corner's gradient with the offset d from it. The gradient's components are
// uniform in [-5, 3) (a hash value times 4 minus 1, the hash in [-1, 1)).
inline float lattice_corner(int2 corner, uint seed, float2 d) {
    const uint h = lattice_hash((uint)corner.x * 0x8da6b343u ^ (uint)corner.y * 0xd8163841u ^ seed);
    const float2 g = (float2)((float)(h & 0xffffu), (float)(h >> 16)) * (8.0f / 65536.0f) - 5.0f;
    return dot(g, d);
}

// Gradient noise on the unit lattice at p: the four corners' gradients dotted with the offsets to
// them, blended by the quintic fade. The seed picks the field: one per plane and launch. An
// integer hash of the corner takes the place of fract(sin(x) * 43758.5453): with the sine hash a
// 24 MP grain texture cost about 200 memory passes.
inline float lattice_noise(float2 p, uint seed) {
    const float2 cell = floor(p);
    const float2 f = p - cell;
    const int2 i = convert_int2(cell);
    const float n00 = lattice_corner(i, seed, f);
    const float n10 = lattice_corner(i + (int2)(1, 0), seed, f - (float2)(1.0f, 0.0f));
    const float n01 = lattice_corner(i + (int2)(0, 1), seed, f - (float2)(0.0f, 1.0f));
    const float n11 = lattice_corner(i + (int2)(1, 1), seed, f - (float2)(1.0f, 1.0f));
    const float fx = fade(f.x);
    return mix(mix(n00, n10, fx), mix(n01, n11, fx), fade(f.y));
}

// Grain laid over a colour in three luma bands, each an overlay blend weighted by its band's bell:
// shadows over rgb^0.8, midtones over rgb, highlights over rgb - 0.2 (the highlight band also
// weighted by highlight_mask). The parameters are the stages' level() values.
inline float3 grain_tone_bands(float3 rgb, float3 grain, float luma, float amount, float shadows, float midtones,
                               float highlights, float highlight_mask) {
    const float os = get_grain_opacity(luma, 0.0f);
    const float om = get_grain_opacity(luma, 0.5f);
    const float oh = get_grain_opacity(luma, 1.0f) * highlight_mask;
    // Negative channels (colours outside the gamut) have no power 0.8: they count as 0 there.
    rgb = mix(rgb, blendOverlay(pow(fmax(rgb, 0.0f), 0.8f), grain), 2.0f * shadows * amount * os);
    rgb = mix(rgb, blendOverlay(rgb, grain), midtones * amount * om);
    rgb = mix(rgb, blendOverlay(rgb - 0.2f, grain), 2.0f * highlights * amount * oh);
    return rgb;
}

#endif
