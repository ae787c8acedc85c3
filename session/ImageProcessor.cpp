#include "session/ImageProcessor.h"

#include <stdexcept>

namespace lumivant {

ImageProcessor::~ImageProcessor() = default;

void ImageProcessor::makeInput(const cv::Mat& image) { setImages(image.isContinuous() ? image : image.clone()); }

void ImageProcessor::setImages(cv::Mat input) {
    if (!input.empty() && input.type() != CV_32FC4) {
        throw std::invalid_argument("The film process takes a 4-channel 32-bit float image");
    }
    input_ = std::move(input);
    output_ = cv::Mat::zeros(input_.rows, input_.cols, CV_32FC4);
}

} // namespace lumivant
