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
__kernel void kernel_test_scale(__read_only image2d_t source, __write_only image2d_t destination, float factor,
                                float offset) {
    Texel2d t = make_texel2d(destination);
    if (get_texel_boundary(t)) {
        return;
    }
    write_image(destination, t.gid, read_image(source, t.gid) * factor + offset);
}

// Fills the destination with one colour (a kernel with only a destination).
__kernel void kernel_test_fill(__write_only image2d_t destination, float4 value) {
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
