// Kernels the GPU tests launch; embedded in the test executable as a named source.
#include "gpu/kernels/lib.h"

// Item (0, 0) reports the launch: local sizes, global sizes, number of groups.
__kernel void kernel_test_launch(__global int* out) {
    if (get_global_id(0) == 0 && get_global_id(1) == 0) {
        out[0] = (int)get_local_size(0);
        out[1] = (int)get_local_size(1);
        out[2] = (int)get_global_size(0);
        out[3] = (int)get_global_size(1);
        out[4] = (int)get_work_dim();
    }
}

typedef struct {
    float m[9];
} TestMatrix3;

// Copies its arguments into `out` as they arrived.
__kernel void kernel_test_arguments(__global float* out, float3 v3, float4 v3_padded, int flag, int4 flags3,
                                    float2 v2, short s, uchar c, float f, TestMatrix3 m, float4 armadillo3) {
    if (get_global_id(0) != 0 || get_global_id(1) != 0) {
        return;
    }
    out[0] = v3.x;
    out[1] = v3.y;
    out[2] = v3.z;
    out[3] = v3_padded.x;
    out[4] = v3_padded.y;
    out[5] = v3_padded.z;
    out[6] = v3_padded.w;
    out[7] = (float)flag;
    out[8] = (float)flags3.x;
    out[9] = (float)flags3.y;
    out[10] = (float)flags3.z;
    out[11] = (float)flags3.w;
    out[12] = v2.x;
    out[13] = v2.y;
    out[14] = (float)s;
    out[15] = (float)c;
    out[16] = f;
    for (int i = 0; i < 9; ++i) {
        out[17 + i] = m.m[i];
    }
    out[26] = armadillo3.x;
    out[27] = armadillo3.y;
    out[28] = armadillo3.z;
    out[29] = armadillo3.w;
}

// A pointwise kernel: destination = source * factor + offset.
__kernel void kernel_test_scale(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination), float factor,
                                float offset) {
    LMVT_TEXTURES(source, destination);
    Texel2d t = make_texel2d(destination);
    if (get_texel_boundary(t)) {
        return;
    }
    write_image(destination, t.gid, read_image(source, t.gid) * factor + offset);
}

// Fills the destination with one colour (a kernel with only a destination).
__kernel void kernel_test_fill(LMVT_TEXTURE2D_OUT(destination), float4 value) {
    LMVT_TEXTURES(destination);
    Texel2d t = make_texel2d(destination);
    if (get_texel_boundary(t)) {
        return;
    }
    write_image(destination, t.gid, value);
}

#include "tests/gpu/kernels/shared_records.h"

// Item 0 writes the size of each shared record and the offset of each of its fields, in the
// list's order, as the OpenCL compiler lays them out.
__kernel void kernel_test_record_layouts(__global uint* out) {
    if (get_global_id(0) != 0)
        return;
    int i = 0;
#define LMVT_DEVICE_SIZE(record) out[i++] = (uint)sizeof(record);
#define LMVT_DEVICE_OFFSET(record, field) out[i++] = (uint)__builtin_offsetof(record, field);
    LMVT_SHARED_RECORDS(LMVT_DEVICE_SIZE, LMVT_DEVICE_OFFSET)
#undef LMVT_DEVICE_SIZE
#undef LMVT_DEVICE_OFFSET
}

// The fields of a transform-function and a table record, one float each, from out[0] on:
// is_identity, 16 + 16 matrix values, 7 gamma, 11 log values (51), then the table record's
// is_identity, forward enabled/size/channels, inverse enabled/size/channels (7).
inline void test_write_stream_records(__global float* out, LMVT_StreamSpace_TransformFunc f,
                                      LMVT_StreamSpace_TransformLut lut) {
    out[0] = (float)f.is_identity;
    for (int i = 0; i < 16; ++i) {
        out[1 + i] = f.cs_forward_matrix[i];
        out[17 + i] = f.cs_inverse_matrix[i];
    }
    const LMVT_GammaParameters g = f.cs_params.gamma;
    const float gamma[7] = {(float)g.enabled, g.base, g.lin_side_break, g.lin_side_coeff, g.lin_side_offset,
                            g.lin_side_slope, g.gamma_side_break};
    for (int i = 0; i < 7; ++i)
        out[33 + i] = gamma[i];
    const LMVT_LogParameters l = f.cs_params.log;
    const float log[11] = {(float)l.enabled,   l.base,          l.log_side_slope, l.log_side_offset,
                           l.lin_side_slope,   l.lin_side_offset, l.lin_side_break, l.log_side_break,
                           l.linear_slope,     l.linear_offset, l.log2_base};
    for (int i = 0; i < 11; ++i)
        out[40 + i] = log[i];
    out[51] = (float)lut.is_identity;
    out[52] = (float)lut.forward.enabled;
    out[53] = (float)lut.forward.size;
    out[54] = (float)lut.forward.channels;
    out[55] = (float)lut.inverse.enabled;
    out[56] = (float)lut.inverse.size;
    out[57] = (float)lut.inverse.channels;
}

// A stream-space record as it arrived: type and expandable, then its two records.
__kernel void kernel_test_stream_space(__global float* out, LMVT_StreamSpace space) {
    if (get_global_id(0) != 0 || get_global_id(1) != 0)
        return;
    out[0] = (float)space.type;
    out[1] = (float)space.expandable;
    test_write_stream_records(out + 2, space.transform_func, space.transform_lut);
}

// The program's identity records.
__kernel void kernel_test_stream_space_identities(__global float* out) {
    if (get_global_id(0) != 0 || get_global_id(1) != 0)
        return;
    test_write_stream_records(out, lmvt_identity_transform_func(), lmvt_identity_transform_lut());
}

// Each value of `in` through a space's transfer functions in a direction.
__kernel void kernel_test_stream_space_transform(__global const float4* in, __global float4* out, int count,
                                                 LMVT_StreamSpace space, int direction) {
    const int i = get_global_id(0);
    if (i >= count || get_global_id(1) != 0)
        return;
    out[i] = transform(in[i], space, direction);
}

// The embedded program's pass kernel has this name too: the kernel cache must keep the two apart.
__kernel void kernel_lumivant_pass(LMVT_TEXTURE2D_OUT(destination), float4 value) {
    LMVT_TEXTURES(destination);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    if (gid.x < texture_width(destination) && gid.y < texture_height(destination))
        write_image(destination, gid, value);
}
