/*
 * Samples one screen area by polling and records how its picture changes. The three waiting loops
 * pass each grabbed picture through the same filter into one shared history, and check after each
 * sample whether the driven program ended.
 */
#include "ScreenWatch.h"

#include "Waiting.h"

#include <QPainter>

#include <thread>

namespace lumivant::program {

QImage ScreenWatch::now() const {
    QImage picture = x_.grab(area_);
    if (!picture.isNull() && !mask_.isEmpty()) QPainter(&picture).fillRect(mask_, Qt::black);
    return picture;
}

void ScreenWatch::keep(QImage picture) {
    // Only the newest frame is compared, so A, A, B, A leaves three entries, and each time is that
    // of a run's first sample.
    if (!frames_.empty() && frames_.back().picture == picture) return;
    frames_.push_back({std::chrono::steady_clock::now(), std::move(picture)});
}

bool ScreenWatch::watchUntil(const std::function<bool(const QImage&)>& done, std::chrono::milliseconds deadline,
                             std::chrono::milliseconds poll) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        QImage picture = now();
        // Judged before the move below empties the picture; a null grab never reaches `done`.
        const bool reached = !picture.isNull() && done(picture);
        keep(std::move(picture));
        if (reached) return true;
        throwIfProgramEnded();
        // Checked after sampling, so even a zero deadline gets one look.
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(poll);
    }
}

void ScreenWatch::watchFor(std::chrono::milliseconds span, std::chrono::milliseconds poll) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        keep(now());
        throwIfProgramEnded();
        std::this_thread::sleep_for(poll);
    }
}

std::optional<QImage> ScreenWatch::waitForRest(const std::function<bool(const QImage&)>& accept,
                                               std::chrono::milliseconds quiet, std::chrono::milliseconds deadline,
                                               double still) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    QImage resting;
    auto since = std::chrono::steady_clock::now();
    for (;;) {
        QImage picture = now();
        const auto at = std::chrono::steady_clock::now();
        if (!picture.isNull() && accept(picture)) {
            // Compared with the first picture of the rest, not the previous sample, so slow drift
            // adds up until it restarts the clock.
            if (resting.isNull() || blockDifference(resting, picture) > still) {
                resting = picture;
                since = at;
            } else if (at - since >= quiet) {
                keep(picture);
                return resting;
            }
        } else {
            // A null or unaccepted picture discards the rest, and `quiet` counts from zero again.
            resting = QImage();
        }
        keep(std::move(picture));
        throwIfProgramEnded();
        if (at >= end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
}

} // namespace lumivant::program
