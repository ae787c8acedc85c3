/*
 * Fills the caller's vector with the weights of a one-dimensional blur, replacing what it held.
 * Raw weights are computed around a centre and then divided by their sum, so a constant factor in
 * front of either curve would change nothing.
 */
#include "gpu/ConvolutionWeights.h"

#include <cmath>
#include <numeric>

namespace lumivant {

namespace {
void normalize(std::vector<float>& weights) {
    const float sum = std::accumulate(weights.begin(), weights.end(), 0.0f);
    for (float& w : weights)
        w /= sum;
}
} // namespace

void make_gaussian_weights(std::vector<float>& weights, int n, float sigma) {
    weights.resize(static_cast<std::size_t>(n));
    // The centre is a whole index: n = 5 gives offsets -2 to 2, n = 4 gives -2 to 1.
    const float c = std::floor(static_cast<float>(n) / 2.0f);
    for (int k = 0; k < n; ++k) {
        const float d = (static_cast<float>(k) - c) / sigma;
        weights[static_cast<std::size_t>(k)] = std::exp(-0.5f * d * d);
    }
    normalize(weights);
}

void make_deresolution_weights(std::vector<float>& weights, float x) {
    weights.clear();
    // Handled first because the loop below divides by x.
    if (x == 0.0f) {
        weights.push_back(1.0f);
        return;
    }
    int m = static_cast<int>(std::ceil(1.5f * x));
    if (m < 5)
        m = 4;
    const int b = static_cast<int>(std::ceil(static_cast<float>(m) / 2.0f));
    // hw comes out odd either way: x = 2 gives m = 4, b = 2 and hw = 7, so 15 weights, of which
    // the five with |d| < 3 are not zero.
    const int hw = b % 2 == 0 ? b + 5 : b + 4;
    for (int d = -hw; d <= hw; ++d) {
        const float e = static_cast<float>(d) / x;
        float w = 0.0f;
        if (e <= -1.5f || e >= 1.5f)
            w = 0.0f;
        else if (e < -0.5f)
            w = 0.5f * (e + 1.5f) * (e + 1.5f);
        else if (e <= 0.5f)
            w = 1.3333334f - e * e;
        else
            w = 0.5f * (e - 1.5f) * (e - 1.5f);
        weights.push_back(w);
    }
    normalize(weights);
}

} // namespace lumivant
