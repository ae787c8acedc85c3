// Separable morphology along a line of 2 * size + 1 pixels (one pass per direction).
#ifndef LMVT_MORPH_KERNELS_CL
#define LMVT_MORPH_KERNELS_CL

// The source pixel under destination pixel gid, scaled by the sizes (not size - 1); reads clamp.
inline int2 lmvt_morph_source_pixel(int2 gid, int2 destination_size, int2 source_size) {
    const float u = destination_size.x > 1 ? (float)gid.x / (float)(destination_size.x - 1) : 0.0f;
    const float v = destination_size.y > 1 ? (float)gid.y / (float)(destination_size.y - 1) : 0.0f;
    return (int2)((int)(u * (float)source_size.x), (int)(v * (float)source_size.y));
}

__kernel void kernel_dilate(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination), int size, int2 step) {
    LMVT_TEXTURES(source, destination);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 dsize = texture_dim(destination);
    if (gid.x >= dsize.x || gid.y >= dsize.y)
        return;
    const int2 p = lmvt_morph_source_pixel(gid, dsize, texture_dim(source));
    float4 result = (float4)(0.0f);
    for (int j = -size; j <= size; ++j)
        result = fmax(result, read_image(source, p + j * step));
    write_image(destination, gid, result);
}

__kernel void kernel_erode(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination), int size, int2 step) {
    LMVT_TEXTURES(source, destination);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 dsize = texture_dim(destination);
    if (gid.x >= dsize.x || gid.y >= dsize.y)
        return;
    const int2 p = lmvt_morph_source_pixel(gid, dsize, texture_dim(source));
    float4 result = (float4)(1.0f);
    for (int j = -size; j <= size; ++j)
        result = fmin(result, read_image(source, p + j * step));
    write_image(destination, gid, result);
}

#endif
