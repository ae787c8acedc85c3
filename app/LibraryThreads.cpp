#include "app/LibraryThreads.h"

#include "app/ParallelLoop.h"

#include <QThreadPool>

#include <opencv2/core/parallel/parallel_backend.hpp>

#include <memory>

namespace lumivant {
namespace {

class OpenCvLoops final : public cv::parallel::ParallelForAPI {
public:
    void parallel_for(int tasks, FN_parallel_for_body_cb_t body, void* data) override {
        // OpenCV has already cut the range into `tasks` stripes: each a part of its own.
        lumivant::parallel_for(0, tasks, [&](int first, int end) { body(first, end, data); }, tasks);
    }
    // OpenCV keeps per-thread data by its own thread ids; this number only names a thread in its
    // traces, and the loop's threads carry none.
    int getThreadNum() const override { return 0; }
    int getNumThreads() const override { return parallel_loop_threads(); }
    // The loop's threads follow the process's cores, not OpenCV's setting.
    int setNumThreads(int) override { return parallel_loop_threads(); }
    const char* getName() const override { return "lumivant"; }
};

} // namespace

void route_library_loops() {
    cv::parallel::setParallelForBackend(std::make_shared<OpenCvLoops>(), false);
}

bool wait_for_library_pools(std::chrono::milliseconds limit) {
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->clear();
    return pool->waitForDone(static_cast<int>(limit.count()));
}

} // namespace lumivant
