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
    // The same with the output in the given pixels (CV_32FC4 of the image's size, which the caller
    // keeps for its next runs), so that none are allocated and zeroed for this run: a run writes
    // every pixel of them, and one that fails or does not run leaves zeros, as with a new output.
    // Throws std::invalid_argument for an output of another size or type.
    void makeInput(const cv::Mat& image, cv::Mat output);

    const cv::Mat& input() const { return input_; }
    // CV_32FC4 of the input's size; zeros until a run fills it.
    const cv::Mat& output() const { return output_; }

protected:
    // Takes the input and makes a new zero output of its size.
    void setImages(cv::Mat input);
    static void checkInput(const cv::Mat& input);
    // Where a run leaves the output unwritten: zeros, unless they are there already.
    void clearUnwrittenOutput();

    cv::Mat input_;
    cv::Mat output_;
    // The output holds an earlier run's pixels until this run writes it (makeInput with an output).
    bool outputStale_ = false;
};

} // namespace lumivant
