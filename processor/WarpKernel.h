#pragma once
// The picture through a perspective transform ("kernel_warp"); what falls outside the picture is
// opaque black. coefficients() makes the transform from the displacements of the unit square's
// corners; the film-damage patches warp each patch with it. Source and destination may be one
// texture.
#include "gpu/Kernel.h"

#include <array>

namespace lumivant {

class MemoryHolder;

class WarpKernel : public Kernel {
public:
    // The displacements w0 ... w7 of the corners: (w0, 1 - w1), (1 - w2, 1 - w3), (1 - w4, w5),
    // (w6, w7) are where (0, 1), (1, 1), (1, 0) and (0, 0) go.
    using Corners = std::array<float, 8>;
    // A 3 x 3 matrix row by row, the last element 1.
    using Matrix = std::array<float, 9>;

    static constexpr Matrix kIdentity{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};

    // The perspective transform taking the unit square's corners (0, 1), (1, 1), (1, 0), (0, 0) to
    // the displaced corners (the identity when `warped` is false), solved in double precision by LU
    // decomposition as OpenCV's getPerspectiveTransform does: corners that span no quadrilateral
    // give its answer too, zeros with the last element 1.
    static Matrix coefficients(const Corners& corners, bool warped);

    WarpKernel(const void* command_queue, const Matrix& matrix, std::shared_ptr<TextureHolder> source,
               std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
               const std::string& library_path = {});
    ~WarpKernel() override;

    void set_matrix(const Matrix& matrix);
    const Matrix& get_matrix() const { return matrix_; }

    using Kernel::process;
    // Nothing without a source and a destination; run in place, it reads a pooled copy.
    void process() override;

private:
    Matrix matrix_;
    std::shared_ptr<MemoryHolder> buffer_; // the matrix on the device
};

} // namespace lumivant
