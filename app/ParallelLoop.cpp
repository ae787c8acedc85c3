#include "app/ParallelLoop.h"

#include "app/BackgroundWork.h"
#include "app/ProcessCores.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace lumivant {
namespace {

// One running loop, on its caller's stack: the pool's threads take its parts while it is open.
struct Loop {
    int first = 0;
    long long length = 0;
    int parts = 0;
    detail::PartBody call = nullptr;
    void* body = nullptr;
    std::atomic<int> next{0};     // the next part to take
    std::atomic<int> finished{0}; // parts ended (run, or skipped after a failure)
    std::atomic<bool> failed{false};
    std::exception_ptr error; // the first failure; written under the pool's lock
    int helpers = 0;          // pool threads inside runPart now; under the pool's lock

    int edge(int part) const { return first + static_cast<int>(length * part / parts); }
};

class Pool {
public:
    static Pool& instance() {
        // Never destroyed: its threads wait for work until the process ends.
        static Pool* pool = new Pool;
        return *pool;
    }

    int threads() const { return threads_; }

    void start() {
        std::call_once(started_, [this] {
            for (int i = 1; i < threads_; ++i) {
                try {
                    // None once the program leaves: the callers do all the work.
                    if (!BackgroundWork::program().startService("[Loop] pool thread",
                                                         [this](std::stop_token stop) { serve(stop); }).started())
                        break;
                } catch (const std::system_error&) {
                    break; // the threads made so far share the work with the callers
                }
            }
        });
    }

    void run(Loop& loop) {
        start();
        {
            const std::lock_guard lock(mutex_);
            open_.push_back(&loop);
        }
        wake_.notify_all();
        while (runPart(loop)) {
        }
        std::unique_lock lock(mutex_);
        close(loop);
        ended_.wait(lock, [&] { return loop.helpers == 0 && loop.finished.load() == loop.parts; });
        if (loop.error)
            std::rethrow_exception(loop.error);
    }

private:
    Pool() : threads_(processCores()) {}

    // Takes one part of the loop and runs it; false when none was left.
    bool runPart(Loop& loop) {
        const int part = loop.next.fetch_add(1);
        if (part >= loop.parts)
            return false;
        if (!loop.failed.load()) {
            try {
                loop.call(loop.body, loop.edge(part), loop.edge(part + 1));
            } catch (...) {
                {
                    const std::lock_guard lock(mutex_);
                    if (!loop.error)
                        loop.error = std::current_exception();
                }
                loop.failed = true;
                // The parts nobody has taken yet end here, unrun.
                const int taken = loop.next.exchange(loop.parts);
                if (taken < loop.parts)
                    loop.finished.fetch_add(loop.parts - taken);
            }
        }
        loop.finished.fetch_add(1);
        return true;
    }

    // Under the lock: no thread takes the loop up any more.
    void close(Loop& loop) {
        const auto at = std::find(open_.begin(), open_.end(), &loop);
        if (at != open_.end())
            open_.erase(at);
    }

    // Until the program leaves: then a thread ends between parts, and the callers finish their loops.
    void serve(std::stop_token stop) {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (!wake_.wait(lock, stop, [this] { return !open_.empty(); }))
                return;
            // Loops take turns, so two callers at once both get the pool's threads.
            Loop* loop = open_.front();
            open_.pop_front();
            open_.push_back(loop);
            ++loop->helpers;
            lock.unlock();
            const bool ran = runPart(*loop);
            lock.lock();
            --loop->helpers;
            if (!ran)
                close(*loop);
            if (loop->helpers == 0 && loop->finished.load() == loop->parts)
                ended_.notify_all();
        }
    }

    int threads_ = 1;
    std::once_flag started_;
    std::mutex mutex_;
    std::condition_variable_any wake_; // a loop was opened
    std::condition_variable ended_; // a pool thread left a loop whose parts are all done
    std::deque<Loop*> open_;        // loops with parts that may be left
};

} // namespace

int parallel_loop_threads() {
    return Pool::instance().threads();
}

void start_parallel_loop_threads() {
    Pool::instance().start();
}

namespace detail {

void run_parallel_loop(int first, int end, int parts, PartBody call, void* body) {
    const long long length = static_cast<long long>(end) - first;
    if (length <= 0)
        return;
    Pool& pool = Pool::instance();
    if (parts <= 0)
        parts = pool.threads() * 4;
    parts = static_cast<int>(std::min<long long>(parts, length));
    if (parts == 1 || pool.threads() == 1) {
        // One part or one core: the parts in order on the caller's thread.
        for (int part = 0; part < parts; ++part)
            call(body, first + static_cast<int>(length * part / parts), first + static_cast<int>(length * (part + 1) / parts));
        return;
    }
    Loop loop;
    loop.first = first;
    loop.length = length;
    loop.parts = parts;
    loop.call = call;
    loop.body = body;
    pool.run(loop);
}

} // namespace detail
} // namespace lumivant
