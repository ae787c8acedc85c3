#pragma once
// Counts the bytes of the cv::Mat buffers the process allocates while counting is on and has not
// freed yet, on any thread: a test can tell that what a piece of work allocated went again. The
// allocation goes to the allocator that was the default before; a buffer counted stays counted
// until freed, also after counting stops.
//
//   test::LiveMatBytes& live = test::LiveMatBytes::install();
//   live.start();
//   ... work that should leave nothing behind ...
//   EXPECT_EQ(live.bytes(), 0u);
//   live.stop();
#include <opencv2/core/mat.hpp>

#include <atomic>
#include <cstddef>

namespace lumivant::test {

class LiveMatBytes final : public cv::MatAllocator {
public:
    // The process's one counter, made the default allocator; it lives until the process ends (the
    // buffers it counted are freed through it).
    static LiveMatBytes& install() {
        static LiveMatBytes* const counter = new LiveMatBytes(cv::Mat::getDefaultAllocator());
        cv::Mat::setDefaultAllocator(counter);
        return *counter;
    }

    void start() {
        bytes_ = 0;
        counting_ = true;
    }
    void stop() { counting_ = false; }
    // Bytes allocated since start() and not freed yet.
    std::ptrdiff_t bytes() const { return bytes_.load(); }

    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, size_t* step, cv::AccessFlag flags,
                           cv::UMatUsageFlags usage) const override {
        cv::UMatData* u = previous_->allocate(dims, sizes, type, data, step, flags, usage);
        if (data == nullptr && u != nullptr && counting_) {
            u->currAllocator = this; // freed through deallocate below
            bytes_ += static_cast<std::ptrdiff_t>(u->size);
        }
        return u;
    }
    bool allocate(cv::UMatData* data, cv::AccessFlag flags, cv::UMatUsageFlags usage) const override {
        return previous_->allocate(data, flags, usage);
    }
    void deallocate(cv::UMatData* u) const override {
        if (u == nullptr) {
            return;
        }
        if (u->currAllocator == this) {
            bytes_ -= static_cast<std::ptrdiff_t>(u->size);
            u->currAllocator = previous_;
        }
        previous_->deallocate(u);
    }

private:
    explicit LiveMatBytes(cv::MatAllocator* previous) : previous_(previous) {}

    cv::MatAllocator* previous_;
    mutable std::atomic<bool> counting_{false};
    mutable std::atomic<std::ptrdiff_t> bytes_{0};
};

} // namespace lumivant::test
