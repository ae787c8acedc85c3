#pragma once
// The colour-space descriptor of the pipeline's input and working spaces. The transfer-function
// and table records mirror, field for field, the records the OpenCL program declares. Only the
// kind, id, caption and the three flags are saved (flattened into the input section).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumivant {

// Gamma transfer curve (28 bytes, as the program declares it); enabled 0 switches it off.
struct LMVT_GammaParameters {
    std::uint32_t enabled = 0;
    float base = 0.0f;
    float lin_side_break = 0.0f;
    float lin_side_coeff = 0.0f;
    float lin_side_offset = 0.0f;
    float lin_side_slope = 0.0f;
    float gamma_side_break = 0.0f;
};

// Log transfer curve (44 bytes, as the program declares it); enabled 0 switches it off.
struct LMVT_LogParameters {
    std::uint32_t enabled = 0;
    float base = 0.0f;
    float log_side_slope = 0.0f;
    float log_side_offset = 0.0f;
    float lin_side_slope = 0.0f;
    float lin_side_offset = 0.0f;
    float lin_side_break = 0.0f;
    float log_side_break = 0.0f;
    float linear_slope = 0.0f;
    float linear_offset = 0.0f;
    float log2_base = 0.0f;
};

using Matrix4x4 = std::array<float, 16>;

inline constexpr Matrix4x4 identityMatrix4x4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct TransformFunction {
    std::int32_t is_identity = 1; // a flag; saved as a bool
    Matrix4x4 cs_forward_matrix = identityMatrix4x4;
    Matrix4x4 cs_inverse_matrix = identityMatrix4x4;
    LMVT_GammaParameters gamma;
    LMVT_LogParameters log;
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
    std::int32_t type = 0;       // kind of colour space, read by the pipeline
    std::int32_t expandable = 0; // a flag; saved as a bool
    TransformFunction transform_func;
    TransformLut transform_lut;
    std::string id = "rec_709_g22";
    std::string name = "Rec.709";
};

} // namespace lumivant
