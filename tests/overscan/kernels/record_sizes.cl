// Reports the device's size of the records the host copies byte for byte into device buffers.
#include "framework/shaders/shared/OverscanParams.h"
#include "framework/shaders/shared/PatchParams.h"

__kernel void kernel_test_record_sizes(__global uint* sizes) {
    sizes[0] = (uint)sizeof(overscan_params_t);
    sizes[1] = (uint)sizeof(patch_params_t);
}
