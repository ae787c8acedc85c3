#pragma once
// The host images of the renderer's viewport film runs, kept from one run to the next. A slider
// move changes only the State: the viewport image it films is the one of the move before, so its
// float RGBA conversion is made once and reused, and each run writes its float output into pixels
// of an earlier run instead of a new zeroed image (for a 1920 x 1080 viewport each is 33 MB of
// fresh pages per move otherwise). Safe for the two jobs the viewport sequence runs at once.
#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <mutex>
#include <vector>

namespace lumivant {

class ViewportFilmBuffers {
public:
    // The float RGBA film input (toFloatRGBA) of an 8- or 16-bit BGR image at `size`: the image
    // itself, or scaled to it with area interpolation first. Kept for the last few images and
    // sizes asked for; an image is known by its pixels, which its callers never change. Films
    // never write their input, so the result is shared: callers do not change it either.
    cv::Mat input(const cv::Mat& bgr, cv::Size size);

    // A CV_32FC4 image of that size for a run's output; its pixels are whatever an earlier run
    // left. Give it back once its pixels are converted.
    cv::Mat takeOutput(cv::Size size);
    void giveBack(cv::Mat output);

    // How many inputs were converted and outputs allocated so far (for tests and benchmarks).
    struct Counts {
        std::uint64_t conversions = 0;
        std::uint64_t outputAllocations = 0;
    };
    Counts counts() const;

private:
    struct Converted {
        cv::Mat source; // held, so that its pixels stay its own while it is known by them
        cv::Size size;
        cv::Mat rgba;
    };
    // The full-size and the reduced input of the current viewport image.
    static constexpr std::size_t kKeptInputs = 2;
    // Two full-size runs at once and a reduced one (during a drag they alternate and overlap).
    static constexpr std::size_t kKeptOutputs = 3;

    mutable std::mutex mutex_;
    std::vector<Converted> inputs_; // the most recent last
    std::vector<cv::Mat> outputs_;
    Counts counts_;
};

} // namespace lumivant
