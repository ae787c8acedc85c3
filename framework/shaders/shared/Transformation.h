// The image scaled, rotated and shifted inside its frame; what falls outside the picture is opaque
// black. kernel_transformation, bound by TransformKernel from its Options:
//   source, destination  the picture and the texture written (W x H)
//   scale_x, scale_y     the picture's scale on each axis (a scale of 0 or less leaves no picture)
//   x, y                 the shift in fractions of the width and height, applied before scaling and
//                        rotation
//   rotation             (cos, sin) of the rotation's angle (radians), taken on the host: per item
//                        they cost PoCL more than the rest of the kernel
// A destination pixel (x_p, y_p) reads the picture at (x_p / (W - 1), y_p / (H - 1)) moved by the
// inverse transform, bilinearly with mirrored repeat; positions up to and including 1.0 lie inside.
#ifndef LMVT_TRANSFORMATION_H
#define LMVT_TRANSFORMATION_H

inline float4 affine2d_transform(texture2d_in source, Texel2d texel, float scale_x, float scale_y, float x, float y,
                                 float2 rotation) {
    const float4 black = (float4)(0.0f, 0.0f, 0.0f, 1.0f);
    if (!(scale_x > 0.0f && scale_y > 0.0f))
        return black;
    const float2 size = convert_float2(texel.size);
    const float sx = 1.0f / scale_x;
    const float sy = 1.0f / scale_y;
    const float a = (size.x * scale_x) / (size.y * scale_y);
    const float inverse_a = 1.0f / a;
    const float2 uv = convert_float2(texel.gid) / fmax(size - 1.0f, 1.0f) + (float2)(x, y) - 0.5f;
    // The rotation in square units: v divided by the aspect before it and multiplied after it, the
    // two folded into the products so that the identity keeps every position exact.
    const float c = rotation.x;
    const float s = rotation.y;
    const float2 position = (float2)(sx * (c * uv.x + s * inverse_a * uv.y), sy * (c * uv.y - s * a * uv.x)) + 0.5f;
    // The pixel p = position * size truncated towards zero lies inside when 0 <= p < size, that is
    // when -1 < position * size < size (a position that is not a number lies nowhere).
    const float2 scaled = position * size;
    const bool inside_x = (scaled.x > -1.0f && scaled.x < size.x) || position.x == 1.0f;
    const bool inside_y = (scaled.y > -1.0f && scaled.y < size.y) || position.y == 1.0f;
    if (!inside_x || !inside_y)
        return black;
    return sample_image(source, position);
}

__kernel void kernel_transformation(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination), float scale_x,
                                    float scale_y, float x, float y, float2 rotation) {
    LMVT_TEXTURES(source, destination);
    const Texel2d texel = make_texel2d(destination);
    if (get_texel_boundary(texel))
        return;
    write_image(destination, texel.gid, affine2d_transform(source, texel, scale_x, scale_y, x, y, rotation));
}

#endif
