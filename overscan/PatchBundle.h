#pragma once
// The images of one film-damage kind in the form the patch kernels pick them: checked, grouped by
// pixel area, evened out to one count per group and shuffled once. Immutable after construction
// (a bundle over a set source checks its images on the first call that needs them, once); any number
// of threads may read one bundle.
#include "overscan/ImageSet.h"
#include "state/PatchState.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace lumivant {

namespace states {

// One encoded patch image with its size; the pixels are decoded only when a kernel uploads it.
struct PatchImage {
    std::uint64_t patch_id = 0; // id hash of the damage kind
    std::vector<std::uint8_t> bytes;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};

} // namespace states

namespace impl {
class PatchBundleImpl;
}

class PatchBundle {
public:
    // Checks every image of `images` by decoding it, keeps those that decode, groups them by area
    // with at most `limit` per group, evens the groups out to the largest one's count (repeating
    // images of short groups in stored order) and shuffles every group. Never throws for bad images:
    // a buffer that does not decode is skipped.
    PatchBundle(const states::PatchState& state, const PatchImageSet& images, std::vector<int> tags,
                std::uint64_t limit);
    // The same over the set `images()` returns, a set that outlives the bundle (the embedded
    // artwork), taken and checked on the first call of sizes, count, image or limit: state and tags
    // are there at once, so the tools panel lists the kinds without decoding the 1,600 built-in
    // images, which only a damage stage needs.
    PatchBundle(const states::PatchState& state, const PatchImageSet& (*images)(), std::vector<int> tags,
                std::uint64_t limit);

    const states::PatchState& state() const;
    std::vector<int> tags() const;
    // Pixel areas of the groups, ascending.
    std::vector<std::uint64_t> sizes() const;
    // Images in the group of `area`; 0 when there is none.
    std::uint64_t count(std::uint64_t area) const;
    // The image at `index` modulo the group's count; an empty pointer when the group is missing.
    const std::shared_ptr<const states::PatchImage>& image(std::uint64_t area, std::uint64_t index) const;
    // The common number of images of every group.
    std::uint64_t limit() const;

private:
    std::shared_ptr<const impl::PatchBundleImpl> impl_;
};

} // namespace lumivant
