#pragma once
// Host-side colour matrices of the ACES helpers, as 4 x 4 homogeneous matrices (row-major, the
// last row and column those of the identity), built once per process.
#include "state/ColorSpace.h"

namespace lumivant::processor {

// ACES AP1 (ACEScg) primaries to Rec.709 primaries.
const Matrix4x4& aces_ap1_to_rec709_matrix();
// Rec.709 primaries to ACES AP1.
const Matrix4x4& rec709_to_aces_ap1_matrix();

} // namespace lumivant::processor
