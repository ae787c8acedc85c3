// Resampling of a whole texture into a destination of any size with one of four filters, and
// the crop, flip and quarter-turn copies of a texture.
// The four resampling kernels filter even when source and destination have equal sizes.
#define LMVT_RESAMPLE_KERNEL(name, filter)                                                          \
    __kernel void name(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination)) {                \
        LMVT_TEXTURES(source, destination);                                                         \
        const int2 gid = (int2)(get_global_id(0), get_global_id(1));                                \
        const int2 size = texture_dim(destination);                                                 \
        if (gid.x >= size.x || gid.y >= size.y)                                                     \
            return;                                                                                 \
        const float2 uv = source_point(gid, size, texture_dim(source));                             \
        write_image(destination, gid, filter(source, uv.x, uv.y));                                  \
    }

LMVT_RESAMPLE_KERNEL(kernel_bilinear, tex2D_bilinear)
LMVT_RESAMPLE_KERNEL(kernel_bicubic, tex2D_bicubic)
LMVT_RESAMPLE_KERNEL(kernel_smooth_bicubic, tex2D_smooth_bicubic)
LMVT_RESAMPLE_KERNEL(kernel_box_average, tex2D_box_average)

#undef LMVT_RESAMPLE_KERNEL

__kernel void kernel_crop(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination), int origin_left,
                          int origin_top) {
    LMVT_TEXTURES(source, destination);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    if (gid.x >= texture_width(destination) || gid.y >= texture_height(destination))
        return;
    write_image(destination, gid, read_image(source, gid + (int2)(origin_left, origin_top)));
}

__kernel void kernel_flip(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination), uint horizon,
                          uint vertical) {
    LMVT_TEXTURES(source, destination);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int width = texture_width(destination);
    const int height = texture_height(destination);
    if (gid.x >= width || gid.y >= height)
        return;
    const int2 from = (int2)(horizon ? width - gid.x - 1 : gid.x, vertical ? height - gid.y - 1 : gid.y);
    write_image(destination, gid, read_image(source, from));
}

// up 1: a quarter turn counter-clockwise as displayed; up 2: clockwise; otherwise a copy.
__kernel void kernel_rotate90(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination), int up) {
    LMVT_TEXTURES(source, destination);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int width = texture_width(destination);
    const int height = texture_height(destination);
    if (gid.x >= width || gid.y >= height)
        return;
    int2 from = gid;
    if (up == LMVT_Rotate90_Up)
        from = (int2)(height - gid.y - 1, gid.x);
    else if (up == LMVT_Rotate90_Down)
        from = (int2)(gid.y, width - gid.x - 1);
    write_image(destination, gid, read_image(source, from));
}
