// The libraries' pools under the program's owner: OpenCV's loops run on the program's parallel
// loop and start no thread of their own; Qt's global pool, which Qt's image scaling starts, is
// joined by the exit's wait; the loop's pool runs at the program's priority whoever first used it.
// Each test in a process of its own: a pool a library started earlier
// in the process would hide the threads counted here.
#include "app/BackgroundWork.h"
#include "app/LibraryThreads.h"
#include "app/ParallelLoop.h"

#include <QImage>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <future>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace lumivant {
namespace {

using namespace std::chrono_literals;

long processThreads() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return std::distance(std::filesystem::begin(tasks), std::filesystem::end(tasks));
}

TEST(LibraryThreads, OpenCvsLoopsRunOnTheProgramsLoopAndStartNoThreadOfTheirOwn) {
    route_library_loops();
    // The program's loop has started its pool: the threads counted are the owner's.
    parallel_for(0, 1000, [](int, int) {});
    const long before = processThreads();

    // Each stripe waits (within a bound) until a second thread has taken one: the loop is shared out.
    const bool shared = parallel_loop_threads() > 1;
    std::mutex mutex;
    std::condition_variable joined;
    std::set<std::thread::id> threads;
    cv::parallel_for_(cv::Range(0, 64), [&](const cv::Range&) {
        std::unique_lock lock(mutex);
        threads.insert(std::this_thread::get_id());
        joined.notify_all();
        if (shared) joined.wait_for(lock, 60s, [&] { return threads.size() > 1; });
    });
    // An OpenCV call that cuts its work into stripes, drawn over black of the result's size: no
    // stripe may be left out.
    const cv::Scalar colour(40, 90, 200);
    cv::Mat large(3000, 4000, CV_8UC3, colour), small(750, 1000, CV_8UC3, cv::Scalar::all(0));
    cv::resize(large, small, small.size(), 0, 0, cv::INTER_AREA);
    cv::cvtColor(large, large, cv::COLOR_BGR2Lab);

    EXPECT_EQ(processThreads(), before);
    EXPECT_LE(cv::norm(small, cv::Mat(small.size(), small.type(), colour), cv::NORM_INF), 1.0) << "a stripe of the scaled image was left undrawn";
    if (shared) {
        EXPECT_GT(threads.size(), 1u) << "OpenCV's loop ran on its caller alone";
    }
}

TEST(LibraryThreads, QtsPoolThreadsStartedByImageScalingAreJoinedByTheExitsWait) {
    const long before = processThreads();
    QImage large(4000, 3000, QImage::Format_RGB32);
    large.fill(qRgb(40, 90, 200));
    const QImage small = large.scaled(1000, 750, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    ASSERT_GT(processThreads(), before) << "Qt's scaling started no thread: nothing here to join";
    ASSERT_TRUE(wait_for_library_pools(60s));
    // Qt lets its joined threads leave the kernel's list a moment later, with no event to wait on.
    const auto deadline = std::chrono::steady_clock::now() + 10s; // well within Qt's 30 s idle expiry
    while (processThreads() > before && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_EQ(processThreads(), before);
}

int niceHere() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); }

// A lowered job's loop (a thumbnail's decode) has its parts run by the pool's threads at the program's
// priority: they are made with the workers, never by the lowered job that first uses them.
TEST(LibraryThreads, ThePoolFirstUsedByALoweredJobRunsItsPartsAtTheProgramsPriority) {
    if (parallel_loop_threads() < 2) GTEST_SKIP() << "one core: the loop has no pool threads to look at";
    const int own = niceHere();
    std::mutex mutex;
    std::condition_variable helped;
    std::vector<int> helpers; // the nice values of the pool threads that ran a part
    std::promise<int> caller;
    BackgroundLane lowered("[Test] lowered", BackgroundLane::Kind::inOrder, BackgroundLane::End::waits,
                           BackgroundWork::program(), BackgroundWork::Priority::lowered);
    lowered.post([&](std::stop_token) {
        const std::thread::id self = std::this_thread::get_id();
        parallel_for(0, parallel_loop_threads() * 4, [&](int, int) {
            std::unique_lock lock(mutex);
            if (std::this_thread::get_id() != self) {
                helpers.push_back(niceHere());
                helped.notify_all();
                return;
            }
            // The caller's parts wait for a pool thread to take one.
            helped.wait_for(lock, 60s, [&] { return !helpers.empty(); });
        });
        caller.set_value(niceHere());
    });
    std::future<int> ran = caller.get_future();
    ASSERT_EQ(ran.wait_for(120s), std::future_status::ready);
    EXPECT_GT(ran.get(), own) << "the job was not lowered";
    std::lock_guard lock(mutex);
    ASSERT_FALSE(helpers.empty()) << "no pool thread took a part";
    for (const int nice : helpers) EXPECT_EQ(nice, own);
}

} // namespace
} // namespace lumivant
