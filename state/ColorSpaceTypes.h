// The colour-space records and kinds that both the host (C++, namespace lumivant) and the
// OpenCL program read: the transfer-curve records travel by value as kernel arguments, so they
// hold 32-bit fields only. tests/gpu/RecordLayoutTest.cpp checks that both compilers lay them
// out alike.
#ifndef LUMIVANT_STATE_COLOR_SPACE_TYPES_H
#define LUMIVANT_STATE_COLOR_SPACE_TYPES_H

#ifdef __cplusplus
#include <cstdint>
namespace lumivant {
typedef std::uint32_t lmvt_uint32;
#else
typedef uint lmvt_uint32;
#endif

// Gamma transfer curve; enabled 0 switches it off.
typedef struct LMVT_GammaParameters {
    lmvt_uint32 enabled;
    float base;
    float lin_side_break;
    float lin_side_coeff;
    float lin_side_offset;
    float lin_side_slope;
    float gamma_side_break;
} LMVT_GammaParameters;

// Log transfer curve; enabled 0 switches it off.
typedef struct LMVT_LogParameters {
    lmvt_uint32 enabled;
    float base;
    float log_side_slope;
    float log_side_offset;
    float lin_side_slope;
    float lin_side_offset;
    float lin_side_break;
    float log_side_break;
    float linear_slope;
    float linear_offset;
    float log2_base;
} LMVT_LogParameters;

// Kinds of colour space (ColorSpace::type).
typedef enum {
    LMVT_Pass = -1,
    LMVT_ColorSpace = 0,
    LMVT_Camera = 30,
} LMVT_StreamSpace_Type;

#ifdef __cplusplus
} // namespace lumivant
#endif

#endif
