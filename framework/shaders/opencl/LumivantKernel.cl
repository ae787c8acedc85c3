// The one OpenCL program of the application: the GPU library's header and kernels, then the
// film-effect kernels. Preprocessed at build time and embedded in the executable.
#include "gpu/kernels/lib.h"

#include "gpu/kernels/opencl/std_kernels.cl"
