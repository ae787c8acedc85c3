/*
 * Evaluates the curves of a cube conversion on the host and binds the cube and both curves for the
 * kernel. The curves travel as plain parameters, so the kernel has to apply the same formulas
 * itself.
 */
#include "gpu/CubeTransform.h"

#include "gpu/CommandEncoder.h"
#include "gpu/Math.h"
#include "gpu/TextureHolder.h"

#include <cmath>
#include <stdexcept>

namespace lumivant {

float CubeCurve::decode(float x) const {
    // Caught first because the root curve has no usable power: encode would divide by its gamma of
    // 0.
    if (gamma <= 0.0f) return std::sqrt(x);
    return x >= split ? std::pow(a * x + b, gamma) : c * x;
}

float CubeCurve::encode(float y) const {
    if (gamma <= 0.0f) return y * y;
    // The switch point is the split carried through the linear part, for sRGB 0.04045 / 12.92,
    // about 0.0031. A pure power curve has split 0, so the y > 0 test keeps negative values out of
    // pow, where they would give NaN.
    if (y > 0.0f && y >= c * split) return (std::pow(y, 1.0f / gamma) - b) / a;
    return c > 0.0f ? y / c : 0.0f;
}

CubeTransform::CubeTransform(const void* command_queue, std::shared_ptr<TextureHolder> source,
                             std::shared_ptr<TextureHolder> destination, std::shared_ptr<TextureHolder> cube,
                             const CubeCurve& input, const CubeCurve& output, bool wait_until_completed,
                             const std::string& library_path)
    : Kernel(command_queue, "kernel_cube_transform", std::move(source), std::move(destination), wait_until_completed,
             library_path),
      cube_(std::move(cube)), input_(input), output_(output) {}

void CubeTransform::setup(CommandEncoder& encoder) {
    if (!cube_) throw std::runtime_error("Unable to run kernel: " + get_name() + " without a cube");
    bind_cube_lookup(encoder, CubeLookup{cube_, input_, output_});
}

void bind_cube_lookup(CommandEncoder& encoder, const CubeLookup& lookup) {
    // The order is the kernel's parameter order, as bind() places by position: the cube, then
    // gamma, a, b, c and the split of each curve.
    encoder.bind(lookup.cube, math::float4{lookup.input.gamma, lookup.input.a, lookup.input.b, lookup.input.c},
                 lookup.input.split,
                 math::float4{lookup.output.gamma, lookup.output.a, lookup.output.b, lookup.output.c},
                 lookup.output.split);
}

} // namespace lumivant
