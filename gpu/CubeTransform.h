#pragma once
// A colour conversion given as a cube of RGBA float colours (a 3D texture, red fastest), applied to
// a float RGBA texture ("kernel_cube_transform"): each colour, clamped to [0, 1], decoded by the
// input curve and read trilinearly where its decoded channels lie on the cube's even grid; the
// cube's linear values encoded by the output curve; alpha kept, results not clamped. Source and
// destination have the same size; they may be one texture.
#include "gpu/Kernel.h"

#include <memory>
#include <string>

namespace lumivant {

// decoded = (a x + b)^gamma for x >= split, c x below; encoded is its inverse, continuing the
// linear part below 0 (0 when c = 0). An input curve with gamma <= 0 stands for the square root
// (the grid dense near black where the source's curve is not known).
struct CubeCurve {
    float gamma = 2.4f;
    float a = 1.0f / 1.055f;
    float b = 0.055f / 1.055f;
    float c = 1.0f / 12.92f;
    float split = 0.04045f;

    static CubeCurve srgb() { return {}; }
    static CubeCurve pure(float gamma) { return {gamma, 1.0f, 0.0f, 0.0f, 0.0f}; }
    static CubeCurve squareRoot() { return {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}; }

    float decode(float x) const;
    float encode(float y) const;
};

// A cube (a 3D RGBA float texture) with the curves it is read with: what a kernel that converts
// colours through a cube on its way binds.
struct CubeLookup {
    std::shared_ptr<TextureHolder> cube;
    CubeCurve input;
    CubeCurve output;
};

// Binds the cube and its curves as the kernels' cube conversion (`lmvt_cube_apply`) takes them.
void bind_cube_lookup(CommandEncoder& encoder, const CubeLookup& lookup);

class CubeTransform : public Kernel {
public:
    CubeTransform(const void* command_queue, std::shared_ptr<TextureHolder> source,
                  std::shared_ptr<TextureHolder> destination, std::shared_ptr<TextureHolder> cube,
                  const CubeCurve& input, const CubeCurve& output, bool wait_until_completed = false,
                  const std::string& library_path = {});

    // Binds the cube and the curves; throws when there is no cube.
    void setup(CommandEncoder& encoder) override;

private:
    std::shared_ptr<TextureHolder> cube_;
    CubeCurve input_;
    CubeCurve output_;
};

} // namespace lumivant
