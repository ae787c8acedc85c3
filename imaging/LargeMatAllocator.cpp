#include "imaging/LargeMatAllocator.h"

#include "app/LargeMemory.h"

#include <opencv2/core/mat.hpp>

namespace lumivant {

namespace {

// Allocation goes to OpenCV's standard allocator, which stays each matrix's current allocator and
// so frees it; this one only advises the fresh memory before anything writes it.
class LargeMatAllocator final : public cv::MatAllocator {
public:
    explicit LargeMatAllocator(cv::MatAllocator* standard) : standard_(standard) {}

    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, size_t* step, cv::AccessFlag flags,
                           cv::UMatUsageFlags usage) const override {
        cv::UMatData* u = standard_->allocate(dims, sizes, type, data, step, flags, usage);
        if (data == nullptr && u != nullptr && u->size >= kLargeAllocationBytes) {
            advise_huge_pages(u->origdata, u->size);
        }
        return u;
    }

    bool allocate(cv::UMatData* data, cv::AccessFlag flags, cv::UMatUsageFlags usage) const override {
        return standard_->allocate(data, flags, usage);
    }

    void deallocate(cv::UMatData* data) const override { standard_->deallocate(data); }

private:
    cv::MatAllocator* standard_;
};

} // namespace

void install_large_mat_allocator() {
    static LargeMatAllocator allocator(cv::Mat::getStdAllocator());
    cv::Mat::setDefaultAllocator(&allocator);
}

} // namespace lumivant
