#pragma once
// Records the largest cv::Mat buffer the process allocates while one of these is alive (on any
// thread, or only on the thread that made it), so that a test can bound what an image operation
// asks for. Destroy it only once no other thread may be allocating. The allocation itself goes
// to the allocator that was the default before, which stays each matrix's own and frees it.
//
//   test::LargestMatAllocation watch;
//   cropResizeCoverCrop(image, 1000, 1000);
//   EXPECT_LE(watch.bytes(), 64u << 20);
#include <opencv2/core/mat.hpp>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>

namespace lumivant::test {

class LargestMatAllocation final : public cv::MatAllocator {
public:
    explicit LargestMatAllocation(bool thisThreadOnly = false)
        : previous_(cv::Mat::getDefaultAllocator()), thisThreadOnly_(thisThreadOnly) {
        cv::Mat::setDefaultAllocator(this);
    }
    ~LargestMatAllocation() override { cv::Mat::setDefaultAllocator(previous_); }
    LargestMatAllocation(const LargestMatAllocation&) = delete;
    LargestMatAllocation& operator=(const LargestMatAllocation&) = delete;

    std::size_t bytes() const { return largest_.load(); }
    void reset() { largest_ = 0; }

    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, size_t* step, cv::AccessFlag flags,
                           cv::UMatUsageFlags usage) const override {
        cv::UMatData* u = previous_->allocate(dims, sizes, type, data, step, flags, usage);
        if (data == nullptr && u != nullptr && (!thisThreadOnly_ || std::this_thread::get_id() == thread_)) {
            std::size_t seen = largest_.load();
            while (u->size > seen && !largest_.compare_exchange_weak(seen, u->size)) {
            }
        }
        return u;
    }
    bool allocate(cv::UMatData* data, cv::AccessFlag flags, cv::UMatUsageFlags usage) const override {
        return previous_->allocate(data, flags, usage);
    }
    void deallocate(cv::UMatData* data) const override { previous_->deallocate(data); }

private:
    cv::MatAllocator* previous_;
    const bool thisThreadOnly_;
    const std::thread::id thread_ = std::this_thread::get_id();
    mutable std::atomic<std::size_t> largest_{0};
};

} // namespace lumivant::test
