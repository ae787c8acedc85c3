#pragma once
// The colour-space descriptor of the pipeline's input and working spaces. The transfer-curve
// records and the kinds are declared once for the host and the OpenCL program
// (state/ColorSpaceTypes.h). Only the kind, id, caption and the three flags are saved (flattened
// into the input section).
#include "state/ColorSpaceTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumivant {

using Matrix4x4 = std::array<float, 16>;

inline constexpr Matrix4x4 identityMatrix4x4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct TransformFunction {
    std::int32_t is_identity = 1; // a flag; saved as a bool
    Matrix4x4 cs_forward_matrix = identityMatrix4x4;
    Matrix4x4 cs_inverse_matrix = identityMatrix4x4;
    LMVT_GammaParameters gamma{};
    LMVT_LogParameters log{};
};

// One direction of a colour-space lookup table: a cube of `size`³ entries of `channels` floats.
// The data is shared by copies of the descriptor and never changed once set.
struct LutParameters {
    std::uint32_t enabled = 0;
    std::uint32_t size = 0;
    std::uint32_t channels = 0;
    std::shared_ptr<const std::vector<float>> data;
};

struct TransformLut {
    std::int32_t is_identity = 1; // a flag; saved as a bool
    LutParameters forward;
    LutParameters inverse;
};

struct ColorSpace {
    std::int32_t type = LMVT_ColorSpace; // kind of colour space (LMVT_StreamSpace_Type)
    std::int32_t expandable = 0;         // a flag; saved as a bool
    TransformFunction transform_func;
    TransformLut transform_lut;
    std::string id = "rec_709_g22";
    std::string name = "Rec.709";
};

} // namespace lumivant
