#pragma once
// Watching one area of the screen over time: the frames it showed, each with its moment, and the
// waits a row needs (a picture that rests, a picture that matches another). A driven program that
// ends unasked ends each of them at once (ProgramEnded, Waiting.h).
#include "Pictures.h"
#include "XSession.h"

#include <QImage>
#include <QRect>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace lumivant::program {

struct Frame {
    std::chrono::steady_clock::time_point at;
    QImage picture;
};

class ScreenWatch {
public:
    ScreenWatch(XSession& x, QRect area) : x_(x), area_(area) {}

    QRect area() const { return area_; }
    // The area's pixels; a part of it set aside by `mask` (a notification drawn over it) is flat black.
    QImage now() const;
    void mask(QRect screenArea) { mask_ = screenArea.translated(-area_.topLeft()); }

    // Samples the area every `poll` until `done` holds for a frame or the deadline passes; every
    // distinct frame is kept. Returns whether `done` held.
    bool watchUntil(const std::function<bool(const QImage&)>& done, std::chrono::milliseconds deadline,
                    std::chrono::milliseconds poll = std::chrono::milliseconds(60));
    // Keeps sampling for `span` (after a picture was reached: to see that nothing older follows).
    void watchFor(std::chrono::milliseconds span, std::chrono::milliseconds poll = std::chrono::milliseconds(60));

    // The picture once it has not changed (block difference below `still`) for `quiet`, after it
    // first satisfied `accept`; nullopt when that did not happen before the deadline.
    std::optional<QImage> waitForRest(const std::function<bool(const QImage&)>& accept,
                                      std::chrono::milliseconds quiet, std::chrono::milliseconds deadline,
                                      double still = 1.0);

    // The distinct frames seen since the last clear, oldest first.
    const std::vector<Frame>& frames() const { return frames_; }
    void clear() { frames_.clear(); }

private:
    void keep(QImage picture);

    XSession& x_;
    QRect area_;
    QRect mask_;
    std::vector<Frame> frames_;
};

} // namespace lumivant::program
