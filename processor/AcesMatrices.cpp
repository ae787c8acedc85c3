/*
 * Supplies the constant matrices that convert colours between ACES AP1 and Rec.709, each written
 * as a 3 x 3 table and padded on first use.
 */
#include "processor/AcesMatrices.h"

namespace lumivant::processor {

namespace {

// Element m[1][0] lands at index 4; the added zeros and final 1 pass a fourth component through
// unchanged.
Matrix4x4 homogeneous(const float (&m)[3][3]) {
    return {m[0][0], m[0][1], m[0][2], 0.0f, m[1][0], m[1][1], m[1][2], 0.0f,
            m[2][0], m[2][1], m[2][2], 0.0f, 0.0f,    0.0f,    0.0f,    1.0f};
}

} // namespace

const Matrix4x4& aces_ap1_to_rec709_matrix() {
    // Each row sums to 1 within rounding (1.70505 - 0.62179 - 0.08326), so neutral greys stay
    // neutral.
    static const Matrix4x4 matrix = homogeneous({{1.70505095f, -0.621792138f, -0.0832588747f},
                                                 {-0.130256414f, 1.14080477f, -0.0105483187f},
                                                 {-0.0240033567f, -0.128968969f, 1.15297234f}});
    return matrix;
}

const Matrix4x4& rec709_to_aces_ap1_matrix() {
    // Inverse of the matrix above within rounding, so the two must change together.
    static const Matrix4x4 matrix = homogeneous({{0.613097429f, 0.339523137f, 0.0473794527f},
                                                 {0.0701937228f, 0.916353881f, 0.0134523977f},
                                                 {0.0206155926f, 0.109569773f, 0.869814634f}});
    return matrix;
}

} // namespace lumivant::processor
