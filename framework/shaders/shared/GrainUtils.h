// Functions shared by the grain stages (film grain, scan grain) and the tone bands the
// compression and colour head stages split the image into.
#ifndef LMVT_GRAIN_UTILS_H
#define LMVT_GRAIN_UTILS_H

// A Gaussian bell of width point around mu: 1 at mu, exp(-0.5) at a distance of point.
inline float get_split_opacity(float luma, float mu, float point) {
    const float d = (luma - mu) / point;
    return lmvt_exp(-0.5f * d * d);
}

inline float get_split_compression(float luma, float mu, float point) { return get_split_opacity(luma, mu, point); }

// The overlay blend of grain over a base, per channel, clamped to [0, 1].
// 1 - 2 (1 - base)(1 - blend) is written out.
#define LMVT_BLEND_OVERLAY(F)                                                                                          \
    LMVT_OVERLOAD inline F blendOverlay(F base, F blend) {                                                             \
        const F low = 2.0f * base * blend;                                                                             \
        const F high = 2.0f * (base + blend) - 1.0f - low;                                                             \
        return clamp(select(high, low, islessequal(base, (F)(0.5f))), 0.0f, 1.0f);                                     \
    }
LMVT_BLEND_OVERLAY(float3)
LMVT_BLEND_OVERLAY(float16)
#undef LMVT_BLEND_OVERLAY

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

// An integer hash with good avalanche in every bit (lowbias32), written once for a uint and for a
// vector of them.
#define LOWBIAS32(x) ((x) ^= (x) >> 16, (x) *= 0x7feb352du, (x) ^= (x) >> 15, (x) *= 0x846ca68bu, (x) ^= (x) >> 16, (x))

inline uint lattice_hash(uint x) { return LOWBIAS32(x); }

// lattice_hash of sixteen values at once.
inline uint16 lattice_hash16(uint16 x) { return LOWBIAS32(x); }

// The dot product of a corner's gradient with the offset d from it. The gradient's components are
// uniform in [-5, 3) (a hash value times 4 minus 1, the hash in [-1, 1)).
inline float lattice_corner(int2 corner, uint seed, float2 d) {
    const uint h = lattice_hash((uint)corner.x * 0x8da6b343u ^ (uint)corner.y * 0xd8163841u ^ seed);
    const float2 g = (float2)((float)(h & 0xffffu), (float)(h >> 16)) * (8.0f / 65536.0f) - 5.0f;
    return dot(g, d);
}

// Gradient noise on the unit lattice at p: the four corners' gradients dotted with the offsets to
// them, blended by the quintic fade. The seed picks the field. Corner indices are taken modulo
// period (a power of two; 0 for none), so a field of that period tiles seamlessly. An integer hash
// of the corner takes the place of fract(sin(x) * 43758.5453), which PoCL runs scalar.
inline float lattice_noise(float2 p, uint seed, int period) {
    const float2 cell = floor(p);
    const float2 f = p - cell;
    const int mask = period > 0 ? period - 1 : -1;
    const int2 i = convert_int2(cell) & mask;
    const int2 j = (i + 1) & mask;
    const float n00 = lattice_corner(i, seed, f);
    const float n10 = lattice_corner((int2)(j.x, i.y), seed, f - (float2)(1.0f, 0.0f));
    const float n01 = lattice_corner((int2)(i.x, j.y), seed, f - (float2)(0.0f, 1.0f));
    const float n11 = lattice_corner(j, seed, f - (float2)(1.0f, 1.0f));
    const float fx = fade(f.x);
    return mix(mix(n00, n10, fx), mix(n01, n11, fx), fade(f.y));
}

// Noise tiles. The per-pixel noise of the grain stages is read from a tile of noise made once
// (NoiseTileCache.h): evaluating it per pixel costs PoCL some fifty pointwise passes per 24 MP.
// A tile's side is a power of two and the reads wrap around it.

// p transposed and mirrored as the low three bits say (eight orientations of a square). Without
// branches: the bits are random per pixel where the scan grain's placement follows the colour.
inline int2 grain_orientation(int2 p, uint bits) {
    p = select(p, p.yx, (int2)(-(int)(bits & 1u)));
    return p * (int2)(1 - (int)(bits & 2u), 1 - (int)((bits >> 1) & 2u));
}

// The tile texel that block `block` (of 64 x 64 texels) of a larger image shows at texel gid: the
// tile at an offset and orientation of the block's own, drawn from the seed. gid may lie a little
// outside the block: its field goes on past the edge.
inline uint grain_block_hash(int2 block, uint seed) {
    return lattice_hash((uint)block.x * 0x8da6b343u ^ (uint)block.y * 0xd8163841u ^ seed);
}

// The tile texel of block `block` at texel gid, for the block's hash h (grain_block_hash).
inline int2 grain_placed_texel(int2 gid, int2 block, uint h, int2 tile_size) {
    const int2 offset = (int2)((int)(h >> 8), (int)(h >> 20));
    return (grain_orientation(gid - block * 64, h) + offset) & (tile_size - 1);
}

inline int2 grain_block_texel(int2 gid, int2 block, uint seed, int2 tile_size) {
    return grain_placed_texel(gid, block, grain_block_hash(block, seed), tile_size);
}

// Texels across which two blocks' fields cross (16 on each side of an edge).
#define LMVT_GRAIN_SEAM 32

// Colour grain from red's noise and two noises of their own: green and blue are mixed from red's
// towards their own by the colour amount (monochrome at 0); without colour all three are red's.
inline float3 grain_colour(float red, float green, float blue, uint colored, float color) {
    return colored != 0 ? (float3)(red, mix(red, green, color), mix(red, blue, color)) : (float3)(red);
}

// Grain laid over a colour in three luma bands, each an overlay blend weighted by its band's bell:
// shadows over rgb^0.8, midtones over rgb, highlights over rgb - 0.2 (the highlight band also
// weighted by highlight_mask). The parameters are the stages' level() values.
inline float3 grain_tone_bands(float3 rgb, float3 grain, float luma, float amount, float shadows, float midtones,
                               float highlights, float highlight_mask) {
    // The bands' bells of width 0.2 around 0, 0.5 and 1, in one call.
    const float3 d = ((float3)(luma) - (float3)(0.0f, 0.5f, 1.0f)) / 0.2f;
    const float3 bell = lmvt_exp2(-0.5f * M_LOG2E_F * d * d);
    const float3 weight = (float3)(2.0f * shadows, midtones, 2.0f * highlights * highlight_mask) * amount * bell;
    // Negative channels (colours outside the gamut) count as 0 in the power.
    rgb = mix(rgb, blendOverlay(positive_pow(rgb, 0.8f), grain), weight.x);
    rgb = mix(rgb, blendOverlay(rgb, grain), weight.y);
    rgb = mix(rgb, blendOverlay(rgb - 0.2f, grain), weight.z);
    return rgb;
}

#endif
