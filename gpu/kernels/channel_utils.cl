// Splitting a texture into row-major float channels and merging them back, with an optional
// log or power transform per channel.
inline float lmvt_channel_transform(float v, float slope, float offset, int direction, int trtype) {
    if (trtype == LMVT_log_linear) {
        if (direction == LMVT_None || slope == 0.0f)
            return v;
        if (direction == LMVT_Forward)
            return exp2(v * slope - offset);
        return (log2(v) + offset) / slope;
    }
    if (direction == LMVT_None)
        return v;
    if (direction == LMVT_Forward)
        return pow(v, slope);
    return pow(v, 1.0f / slope);
}

inline float lmvt_component(float4 c, int index) {
    switch (index) {
    case 0: return c.x;
    case 1: return c.y;
    case 2: return c.z;
    default: return c.w;
    }
}

__kernel void image_to_one_channel(LMVT_TEXTURE2D_IN(source), __global float* channel, int channel_w, int channel_h,
                                   int channel_index, float slope, float offset, uint transform, int direction,
                                   int trtype) {
    LMVT_TEXTURES(source);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    if (gid.x >= channel_w || gid.y >= channel_h || channel_index >= 4 || channel_index < 0)
        return;
    const float4 color = sampled_color(source, (int2)(channel_w, channel_h), gid);
    float v = lmvt_component(color, channel_index);
    if (transform)
        v = lmvt_channel_transform(v, slope, offset, direction, trtype);
    channel[(long)gid.y * channel_w + gid.x] = v;
}

__kernel void one_channel_to_image(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination),
                                   __global const float* channel, int channel_w, int channel_h, int channel_index,
                                   float slope, float offset, uint transform, int direction, int trtype) {
    LMVT_TEXTURES(source, destination);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(destination);
    if (gid.x >= size.x || gid.y >= size.y || channel_index >= 4 || channel_index < 0)
        return;
    float4 color = sampled_color(source, size, gid);
    const int2 channel_size = (int2)(channel_w, channel_h);
    float v;
    if (channel_w == size.x && channel_h == size.y)
        v = channel[(long)gid.y * channel_w + gid.x];
    else
        v = channel_bicubic(channel, channel_size, (float)gid.x * (float)channel_w / (float)size.x,
                            (float)gid.y * (float)channel_h / (float)size.y);
    if (transform)
        v = lmvt_channel_transform(v, slope, offset, direction, trtype);
    switch (channel_index) {
    case 0: color.x = v; break;
    case 1: color.y = v; break;
    case 2: color.z = v; break;
    default: color.w = v; break;
    }
    write_image(destination, gid, color);
}

__kernel void swap_channels_kernel(__global const float* scl, __global float* tcl, int w, int h) {
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (x >= w || y >= h)
        return;
    tcl[(long)y * w + x] = scl[(long)y * w + x];
}
