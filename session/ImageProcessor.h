#pragma once
// One host image on its way through the film pipeline: the float RGBA input and the output of the
// same size, which starts transparent black and is filled by a run.
#include <opencv2/core/mat.hpp>

namespace lumivant {

class ImageProcessor {
public:
    virtual ~ImageProcessor();

    // Uses the image's pixels without copying them (a non-continuous view is copied once, since
    // the upload reads one block); the caller keeps them unchanged until the processor is done.
    // The image is CV_32FC4 (RGBA, 0..1) or empty; throws std::invalid_argument otherwise.
    void makeInput(const cv::Mat& image);

    const cv::Mat& input() const { return input_; }
    // CV_32FC4 of the input's size; zeros until a run fills it.
    const cv::Mat& output() const { return output_; }

protected:
    // Takes the input and makes a new zero output of its size.
    void setImages(cv::Mat input);

    cv::Mat input_;
    cv::Mat output_;
};

} // namespace lumivant
