#include "processor/WarpKernel.h"

#include "gpu/MemoryHolder.h"
#include "processor/SourceCopy.h"

#include <armadillo>

namespace lumivant {

WarpKernel::Matrix WarpKernel::coefficients(const Corners& w, bool warped) {
    using Point = std::array<double, 2>;
    constexpr std::array<Point, 4> square{Point{0, 1}, Point{1, 1}, Point{1, 0}, Point{0, 0}};
    const std::array<Point, 4> target =
        warped ? std::array<Point, 4>{Point{w[0], 1.0 - w[1]}, Point{1.0 - w[2], 1.0 - w[3]},
                                      Point{1.0 - w[4], w[5]}, Point{w[6], w[7]}}
               : square;
    // The eight unknowns of the matrix (its last element is 1): two equations per corner.
    arma::mat a(8, 8, arma::fill::zeros);
    arma::vec b(8);
    for (arma::uword i = 0; i < 4; ++i) {
        const auto [x, y] = square[i];
        const auto [u, v] = target[i];
        a(i, 0) = a(i + 4, 3) = x;
        a(i, 1) = a(i + 4, 4) = y;
        a(i, 2) = a(i + 4, 5) = 1.0;
        a(i, 6) = -x * u;
        a(i, 7) = -y * u;
        a(i + 4, 6) = -x * v;
        a(i + 4, 7) = -y * v;
        b(i) = u;
        b(i + 4) = v;
    }
    arma::vec solution;
    Matrix matrix{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    if (!arma::solve(solution, a, b, arma::solve_opts::no_approx))
        return matrix;
    for (arma::uword i = 0; i < 8; ++i)
        matrix[i] = static_cast<float>(solution(i));
    return matrix;
}

WarpKernel::WarpKernel(const void* command_queue, const Matrix& matrix, std::shared_ptr<TextureHolder> source,
                       std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                       const std::string& library_path)
    : Kernel(command_queue, "kernel_warp", std::move(source), std::move(destination), wait_until_completed,
             library_path) {
    set_matrix(matrix);
}

WarpKernel::~WarpKernel() = default;

void WarpKernel::set_matrix(const Matrix& matrix) {
    matrix_ = matrix;
    buffer_ = MemoryHolder::Make(get_command_queue(), matrix_.data(), sizeof(matrix_), 1);
}

void WarpKernel::process() {
    launch_reading_a_copy_in_place(*this, [this](const std::shared_ptr<TextureHolder>& source,
                                                 const std::shared_ptr<TextureHolder>& destination) {
        execute([&](CommandEncoder& encoder) {
            encoder.bind(source, destination, buffer_);
            return CommandEncoder::Size{destination->get_width(), destination->get_height(), 1};
        });
    });
}

} // namespace lumivant
