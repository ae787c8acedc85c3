// The one OpenCL program of the application: the GPU library's header and kernels, then the
// film-effect kernels. Preprocessed at build time and embedded in the executable.
#include "gpu/kernels/lib.h"

#include "gpu/kernels/opencl/std_kernels.cl"
#include "gpu/kernels/opencl/blur_kernels.cl"
#include "gpu/kernels/blend_kernels.cl"
#include "gpu/kernels/overlay_kernels.cl"
#include "gpu/kernels/unary_kernels.cl"
#include "gpu/kernels/resample_kernels.cl"
#include "gpu/kernels/resize_kernels.cl"
#include "gpu/kernels/gamma_kernels.cl"
#include "gpu/kernels/morph_kernels.cl"
#include "gpu/kernels/channel_utils.cl"
#include "gpu/kernels/separable_blur_kernels.cl"
#include "gpu/kernels/clut_kernels.cl"
#include "gpu/kernels/stream_kernels.cl"
#include "gpu/kernels/histogram_kernel.cl"
#include "gpu/kernels/histogram_image_kernel.cl"

// Film-effect kernels of the shared shader headers.
#include "framework/shaders/shared/CAReduction.h"
#include "framework/shaders/shared/EdgesDetector.h"
#include "framework/shaders/shared/Convolve2.h"

// Colour library of the film kernels, then the film pipeline's own kernels.
#include "framework/shaders/shared/KernelUtils.h"
#include "framework/shaders/shared/ColorUtils.h"
#include "framework/shaders/shared/spaces/LinearRgb.h"
#include "framework/shaders/shared/spaces/ACEScct.h"
#include "framework/shaders/shared/RgbaStream.h"
#include "framework/shaders/shared/OutputBlend.h"
#include "framework/shaders/shared/FilmProfile.h"
#include "framework/shaders/shared/CameraProfile.h"
