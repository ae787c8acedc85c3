#pragma once
// Weight vectors of the separable blurs: a normalised Gaussian and the piecewise-quadratic
// spline that imitates a loss of optical resolution. Both sum to 1.
#include <vector>

namespace lumivant {

// n weights exp(-0.5 * ((k - floor(n / 2)) / sigma)²), normalised.
void make_gaussian_weights(std::vector<float>& weights, int n, float sigma);

// The spline of resolution loss x: one weight 1.0 for x = 0, otherwise 2 * hw + 1 weights.
void make_deresolution_weights(std::vector<float>& weights, float x);

} // namespace lumivant
