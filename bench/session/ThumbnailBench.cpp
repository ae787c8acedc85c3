// Preset thumbnails as the presets list asks for them: twelve 160 x 160 renders of the default
// film state (toned down for thumbnails) cut from the 1000 x 1000 input, never more than four in
// flight. Reported: the time from the first request to the twelfth callback (the target is under
// 2 s on 8 cores). Run with POCL_MAX_PTHREAD_COUNT=2 and unset for the two core counts.
#include "session/RenderState.h"
#include "state/State.h"

#include "SessionBenchStartUp.h"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace lumivant;
using Clock = std::chrono::steady_clock;

constexpr int kThumbnails = 12, kInFlight = 4, kSide = 160;

cv::Mat photoLikeInput() {
    cv::Mat image(1000, 1000, CV_8UC3);
    cv::randu(image, cv::Scalar::all(0), cv::Scalar::all(255));
    cv::GaussianBlur(image, image, cv::Size(0, 0), 6.0);
    return image;
}

void BM_TwelvePresetThumbnails(benchmark::State& state) {
    bench::startSessionProcess();
    RenderState& renderState = RenderState::instance();
    State film = State::defaults();
    RenderState::scaleStateForThumbnail(film);
    std::atomic<int> done = 0;
    for (auto _ : state) {
        renderState.setInputImage(photoLikeInput()); // each run cuts its size again
        done = 0;
        const auto start = Clock::now();
        for (int started = 0; started < kThumbnails;) {
            if (renderState.running() >= kInFlight) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            cv::Mat rgba;
            cv::Mat cut = renderState.scaledInput(kSide, kSide);
            cv::cvtColor(cut, rgba, cv::COLOR_BGR2RGBA);
            rgba.convertTo(rgba, CV_32FC4, 1.0 / 255.0);
            renderState.renderAsync(rgba, film, [&done](const cv::Mat& result) {
                if (result.empty()) throw std::runtime_error("empty thumbnail");
                ++done;
            });
            ++started;
        }
        if (!renderState.waitUntilIdle(std::chrono::minutes(5)) || done != kThumbnails) {
            throw std::runtime_error("thumbnails did not finish");
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    const char* threads = std::getenv("POCL_MAX_PTHREAD_COUNT");
    state.SetLabel(std::string("12 x 160x160, 4 in flight, PoCL threads: ") + (threads ? threads : "all"));
}
BENCHMARK(BM_TwelvePresetThumbnails)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
