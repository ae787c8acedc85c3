// The linear, normalised read with mirrored repeat at a pixel corner: the overlays of the overscan
// stage read their textures at whole pixel positions divided by the size, where the linear filter
// is the mean of the 2 x 2 texels meeting at the corner. Read so, with integer folding, it costs a
// third of sample_image on PoCL (no rounding or floor calls per item) and gives the same values.
#ifndef LMVT_CORNER_READ_H
#define LMVT_CORNER_READ_H

// v folded into [0, n] as mirrored repeat folds a coordinate v / n into [0, 1].
inline int corner_fold(int v, int n) {
    const int period = 2 * n;
    int m = v % period;
    m += m < 0 ? period : 0;
    return m > n ? period - m : m;
}

inline float4 corner_read(texture2d_in t, int2 c) {
    const int2 size = texture_dim(t);
    c = (int2)(corner_fold(c.x, size.x), corner_fold(c.y, size.y));
    return 0.25f * (read_image(t, c - 1) + read_image(t, (int2)(c.x, c.y - 1)) + read_image(t, (int2)(c.x - 1, c.y)) +
                    read_image(t, c));
}

#endif
