#pragma once
// Enumerations shared with the OpenCL program (gpu/kernels/transform_types.cl); the host passes
// their values as 32-bit ints.
#include <cstdint>

namespace lumivant {

enum LMVT_InterpolationMode : std::int32_t {
    LMVT_Bilinear = 0,
    LMVT_Bicubic = 1,
    LMVT_Smooth_Bicubic = 2,
    LMVT_BoxAverage = 3,
};

enum LMVT_TransformDirection : std::int32_t {
    LMVT_Forward = 0,
    LMVT_Inverse = 1,
    LMVT_None = 2,
};

enum LMVT_TransformType : std::int32_t {
    LMVT_log_linear = 0,
    LMVT_pow_linear = 1,
};

enum LMVT_EdgeMode : std::int32_t {
    LMVT_ADDRESS_CLAMP = 0,
    LMVT_ADDRESS_BORDER = 1,
    LMVT_ADDRESS_WRAP = 2,
};

enum LMVT_BlendingMode : std::int32_t {
    LMVT_Normal = 0,
    LMVT_Luminosity = 1,
    LMVT_Color = 2,
    LMVT_Mix = 3,
    LMVT_Overlay = 4,
    LMVT_Min = 5,
    LMVT_Max = 6,
    LMVT_Add = 7,
    LMVT_Subtract = 8,
};

} // namespace lumivant
