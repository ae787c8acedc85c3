/*
 * Solves a perspective matrix from corner displacements and runs a kernel that reads it from a
 * device buffer. The matrix is held twice, in matrix_ and in buffer_; set_matrix is the one place
 * that writes either, and the constructor goes through it, so process finds a buffer made from the
 * current matrix.
 */
#include "processor/WarpKernel.h"

#include "gpu/MemoryHolder.h"
#include "processor/SourceCopy.h"

#include <opencv2/imgproc.hpp>

namespace lumivant {

WarpKernel::Matrix WarpKernel::coefficients(const Corners& w, bool warped) {
    // Corners are paired by index, so both arrays must keep the same order. With all displacements
    // 0 the target equals the square, which gives the identity.
    const cv::Point2f square[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    const cv::Point2f target[4] = {{w[0], 1.0f - w[1]}, {1.0f - w[2], 1.0f - w[3]}, {1.0f - w[4], w[5]}, {w[6], w[7]}};
    // The eight unknowns of the matrix (its last element is 1), two equations per corner, solved
    // by LU decomposition; corners that span no quadrilateral give zeros with that last 1.
    const cv::Mat solved = cv::getPerspectiveTransform(square, warped ? target : square);
    // OpenCV returns a 3 x 3 matrix of doubles, hence at<double>; element 5 comes from row 1,
    // column 2.
    Matrix matrix{};
    for (int i = 0; i < 9; ++i)
        matrix[static_cast<std::size_t>(i)] = static_cast<float>(solved.at<double>(i / 3, i % 3));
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
    // The buffer is a snapshot of all nine floats, so a changed matrix needs a new one.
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
