// Identity lookup tables, lookups in 1D, square 2D and cube tables, and the conversions
// between these shapes. Each conversion reads its identity colour at its own coordinate.

__kernel void kernel_make1DLut(LMVT_TEXTURE1D_OUT(destination), float2 compression) {
    LMVT_TEXTURES(destination);
    const int x = get_global_id(0);
    const int width = texture_width(destination);
    if (x >= width || get_global_id(1) != 0)
        return;
    const float v = compression.x * (width > 1 ? (float)x / (float)(width - 1) : 0.0f) + compression.y;
    write_image(destination, x, (float4)(v, v, v, 1.0f));
}

// Tiles of clevel² x clevel² texels, clevel x clevel tiles: tile (tx, ty) holds blue level
// tx + clevel * ty; inside a tile x is red, y is green (denominators clevel², as stored).
__kernel void kernel_make2DLut(LMVT_TEXTURE2D_OUT(destination), float2 compression, uint clevel) {
    LMVT_TEXTURES(destination);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    if (gid.x >= texture_width(destination) || gid.y >= texture_height(destination))
        return;
    const float q = (float)(clevel * clevel);
    const float tx = floor((float)gid.x / q);
    const float ty = floor((float)gid.y / q);
    const float index = tx + (float)clevel * ty;
    const float3 rgb = (float3)(((float)gid.x - tx * q) / q, ((float)gid.y - ty * q) / q, index / q);
    write_image(destination, gid, (float4)(compression.x * rgb + compression.y, 1.0f));
}

__kernel void kernel_make3DLut(LMVT_TEXTURE3D_OUT(destination), float2 compression) {
    LMVT_TEXTURES(destination);
    const int4 gid = (int4)(get_global_id(0), get_global_id(1), get_global_id(2), 0);
    const int4 size = (int4)(texture_width(destination), texture_height(destination), texture_depth(destination), 1);
    if (gid.x >= size.x || gid.y >= size.y || gid.z >= size.z)
        return;
    const float3 denominator = convert_float3(max(size.xyz - 1, 1));
    const float3 rgb = convert_float3(gid.xyz) / denominator;
    write_image(destination, gid, (float4)(compression.x * rgb + compression.y, 1.0f));
}

inline float4 lmvt_lookup_1d(texture1d_in lut, float4 c) {
    return (float4)(sample_image(lut, c.x).x, sample_image(lut, c.y).y, sample_image(lut, c.z).z, 1.0f);
}

inline float4 lmvt_lookup_2d(texture2d_in lut, float4 c) {
    const float w = (float)texture_width(lut);
    const float cl = round(cbrt(w));
    const float n = cl * cl;
    const float b = c.z * (n - 1.0f);
    const float t1 = floor(b);
    const float t2 = ceil(b);
    const float2 tile1 = (float2)(fmod(t1, cl), floor(t1 / cl));
    const float2 tile2 = (float2)(fmod(t2, cl), floor(t2 / cl));
    const float2 inner = 0.5f / w + (1.0f / cl - 1.0f / w) * c.xy;
    const float4 a = sample_image(lut, tile1 / cl + inner);
    const float4 d = sample_image(lut, tile2 / cl + inner);
    float4 result = mix(a, d, b - t1);
    result.w = 1.0f;
    return result;
}

inline float4 lmvt_lookup_3d(texture3d_in lut, float4 c) {
    float4 result = sample_image(lut, (float4)(c.xyz, 0.0f));
    result.w = 1.0f;
    return result;
}

// One conversion kernel per (source shape, target shape).
// A line is launched over a 2D grid (whole work groups): only the items of row 0 write, or each
// entry would be looked up again, once per row, from what an earlier row already wrote.
// The identity is read inside (it has the output's size); the source table is any LUT texture.
#define LMVT_LUT_1D_TARGET(name, source_texture, lookup)                                                               \
    __kernel void name(LMVT_TEXTURE1D_IN(identity), LMVT_TEXTURE1D_OUT(output), source_texture(lut)) {                 \
        LMVT_TEXTURES(identity, output, lut);                                                                          \
        const int x = get_global_id(0);                                                                                \
        if (x >= texture_width(output) || get_global_id(1) != 0 || get_global_id(2) != 0)                              \
            return;                                                                                                    \
        write_image(output, x, lookup(lut, read_image(identity, x)));                                                  \
    }
#define LMVT_LUT_2D_TARGET(name, source_texture, lookup)                                                               \
    __kernel void name(LMVT_TEXTURE2D_IN(identity), LMVT_TEXTURE2D_OUT(output), source_texture(lut)) {                 \
        LMVT_TEXTURES(identity, output, lut);                                                                          \
        const int2 gid = (int2)(get_global_id(0), get_global_id(1));                                                   \
        if (gid.x >= texture_width(output) || gid.y >= texture_height(output))                                         \
            return;                                                                                                    \
        write_image(output, gid, lookup(lut, read_image(identity, gid)));                                              \
    }
#define LMVT_LUT_3D_TARGET(name, source_texture, lookup)                                                               \
    __kernel void name(LMVT_TEXTURE3D_IN(identity), LMVT_TEXTURE3D_OUT(output), source_texture(lut)) {                 \
        LMVT_TEXTURES(identity, output, lut);                                                                          \
        const int4 gid = (int4)(get_global_id(0), get_global_id(1), get_global_id(2), 0);                              \
        if (gid.x >= texture_width(output) || gid.y >= texture_height(output) || gid.z >= texture_depth(output))        \
            return;                                                                                                    \
        write_image(output, gid, lookup(lut, read_image(identity, gid)));                                              \
    }

LMVT_LUT_1D_TARGET(kernel_resample1DLut_to_1DLut, LMVT_TEXTURE1D_IN, lmvt_lookup_1d)
LMVT_LUT_2D_TARGET(kernel_convert1DLut_to_2DLut, LMVT_TEXTURE1D_IN, lmvt_lookup_1d)
LMVT_LUT_3D_TARGET(kernel_convert1DLut_to_3DLut, LMVT_TEXTURE1D_IN, lmvt_lookup_1d)
LMVT_LUT_1D_TARGET(kernel_convert2DLut_to_1DLut, LMVT_TEXTURE2D_IN, lmvt_lookup_2d)
LMVT_LUT_2D_TARGET(kernel_resample2DLut_to_2DLut, LMVT_TEXTURE2D_IN, lmvt_lookup_2d)
LMVT_LUT_3D_TARGET(kernel_convert2DLut_to_3DLut, LMVT_TEXTURE2D_IN, lmvt_lookup_2d)
LMVT_LUT_1D_TARGET(kernel_convert3DLut_to_1DLut, LMVT_TEXTURE3D_IN, lmvt_lookup_3d)
LMVT_LUT_2D_TARGET(kernel_convert3DLut_to_2DLut, LMVT_TEXTURE3D_IN, lmvt_lookup_3d)
LMVT_LUT_3D_TARGET(kernel_resample3DLut_to_3DLut, LMVT_TEXTURE3D_IN, lmvt_lookup_3d)

#undef LMVT_LUT_1D_TARGET
#undef LMVT_LUT_2D_TARGET
#undef LMVT_LUT_3D_TARGET

__kernel void kernel_copy_3DLut(LMVT_TEXTURE3D_IN(lut), __global float* buffer, uint channels) {
    LMVT_TEXTURES(lut);
    const int4 gid = (int4)(get_global_id(0), get_global_id(1), get_global_id(2), 0);
    const int n = texture_width(lut);
    if (gid.x >= n || gid.y >= texture_height(lut) || gid.z >= texture_depth(lut))
        return;
    const float4 c = read_texel(lut, gid);
    const long index = ((long)gid.x + (long)n * gid.y + (long)n * n * gid.z) * channels;
    buffer[index] = c.x;
    buffer[index + 1] = c.y;
    buffer[index + 2] = c.z;
    buffer[index + 3] = 1.0f;
}
