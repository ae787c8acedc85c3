/*
 * Two small pools share one mutex: converted inputs, found by source pixels and size, and spare
 * outputs, found by size alone. Converting and allocating run outside the lock, which covers just
 * the lists and the counts. A full pool drops its front entry, the one added first, and a hit on
 * an input does not move it back in that order.
 */
#include "session/ViewportFilmBuffers.h"

#include "imaging/ImageConversions.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <utility>

namespace lumivant {

namespace {
// Compares where the pixels lie and how they are laid out, not their values, so a lookup costs the
// same for any image size.
bool samePixels(const cv::Mat& a, const cv::Mat& b) {
    return a.data == b.data && a.size() == b.size() && a.type() == b.type() && a.step == b.step;
}
} // namespace

cv::Mat ViewportFilmBuffers::input(const cv::Mat& bgr, cv::Size size) {
    {
        std::lock_guard lock(mutex_);
        const auto kept = std::find_if(inputs_.begin(), inputs_.end(), [&](const Converted& c) {
            return c.size == size && samePixels(c.source, bgr);
        });
        if (kept != inputs_.end()) {
            return kept->rgba;
        }
    }
    // Converted outside the lock: another run's lookup does not wait for it.
    cv::Mat scaled = bgr;
    // A differing size makes resize allocate new pixels for scaled, which until then shares those
    // of bgr, so the caller's image is not overwritten.
    if (bgr.size() != size) {
        cv::resize(bgr, scaled, size, 0.0, 0.0, cv::INTER_AREA);
    }
    cv::Mat rgba = toFloatRGBA(scaled);
    Converted dropped; // freed after the lock
    std::lock_guard lock(mutex_);
    ++counts_.conversions;
    if (inputs_.size() >= kKeptInputs) {
        dropped = std::move(inputs_.front());
        inputs_.erase(inputs_.begin());
    }
    inputs_.push_back({bgr, size, rgba});
    return rgba;
}

cv::Mat ViewportFilmBuffers::takeOutput(cv::Size size) {
    {
        std::lock_guard lock(mutex_);
        const auto spare = std::find_if(outputs_.begin(), outputs_.end(), [&](const cv::Mat& m) { return m.size() == size; });
        if (spare != outputs_.end()) {
            cv::Mat output = std::move(*spare);
            outputs_.erase(spare);
            return output;
        }
        ++counts_.outputAllocations;
    }
    return cv::Mat(size, CV_32FC4);
}

void ViewportFilmBuffers::giveBack(cv::Mat output) {
    // takeOutput matches spares by size alone, so the type and continuity must be checked before
    // an image enters the list.
    if (output.empty() || output.type() != CV_32FC4 || !output.isContinuous()) {
        return;
    }
    cv::Mat dropped; // freed after the lock
    std::lock_guard lock(mutex_);
    if (outputs_.size() >= kKeptOutputs) {
        dropped = std::move(outputs_.front());
        outputs_.erase(outputs_.begin());
    }
    outputs_.push_back(std::move(output));
}

ViewportFilmBuffers::Counts ViewportFilmBuffers::counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
}

} // namespace lumivant
