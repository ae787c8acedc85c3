/*
 * Pairs an input image with an output of its size. One makeInput allocates a zeroed output; the
 * other adopts the caller's pixels and marks them stale, and clearUnwrittenOutput zeroes them only
 * while that mark stands.
 */
#include "session/ImageProcessor.h"

#include <stdexcept>

namespace lumivant {

ImageProcessor::~ImageProcessor() = default;

void ImageProcessor::makeInput(const cv::Mat& image) { setImages(image.isContinuous() ? image : image.clone()); }

void ImageProcessor::makeInput(const cv::Mat& image, cv::Mat output) {
    if (output.size() != image.size() || output.type() != CV_32FC4 || !output.isContinuous()) {
        throw std::invalid_argument("The film output takes a continuous 4-channel 32-bit float image of the input's size");
    }
    // Checked before the members change, so a refused image leaves the earlier pair in place.
    checkInput(image);
    input_ = image.isContinuous() ? image : image.clone();
    output_ = std::move(output);
    outputStale_ = true;
}

void ImageProcessor::checkInput(const cv::Mat& input) {
    if (!input.empty() && input.type() != CV_32FC4) {
        throw std::invalid_argument("The film process takes a 4-channel 32-bit float image");
    }
}

void ImageProcessor::setImages(cv::Mat input) {
    checkInput(input);
    input_ = std::move(input);
    // Sized from input_, since the parameter has been moved from.
    output_ = cv::Mat::zeros(input_.rows, input_.cols, CV_32FC4);
    outputStale_ = false;
}

void ImageProcessor::clearUnwrittenOutput() {
    if (outputStale_) {
        output_.setTo(0);
        outputStale_ = false;
    }
}

} // namespace lumivant
