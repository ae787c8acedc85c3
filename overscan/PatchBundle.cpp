#include "overscan/PatchBundle.h"

#include "overscan/ImageCheck.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <random>

namespace lumivant {

namespace impl {

// The checked images of a bundle, grouped by area.
struct PatchGroups {
    std::map<std::uint64_t, std::vector<std::shared_ptr<const states::PatchImage>>> groups;
    std::vector<std::uint64_t> sizes;
    std::uint64_t limit = 0;
};

namespace {

PatchGroups group_images(std::uint64_t patch_id, const PatchImageSet& images, std::uint64_t limit) {
    PatchGroups result;
    auto& groups = result.groups;

    // First pass: every buffer is decoded once (in parallel) to learn whether it is a usable image.
    // A buffer that does not decode is skipped in this and every later pass.
    const std::vector<ImageCheck> checks = check_images(images);
    std::vector<std::shared_ptr<const states::PatchImage>> accepted(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        if (!checks[i].ok) {
            continue;
        }
        auto image = std::make_shared<states::PatchImage>();
        image->patch_id = patch_id;
        image->bytes.assign(images[i].begin(), images[i].end());
        image->width = checks[i].width;
        image->height = checks[i].height;
        auto& group = groups[image->width * image->height];
        if (group.size() < limit) {
            group.push_back(image);
        }
        accepted[i] = std::move(image);
    }

    std::uint64_t largest = 0;
    for (const auto& [area, group] : groups) {
        largest = std::max<std::uint64_t>(largest, group.size());
    }
    limit = std::min(limit, largest);

    // Refill passes: a short group takes its images again in stored order until it holds `limit`.
    // Validity and sizes are known from the first pass, so nothing is decoded again; every image
    // of a short group was accepted in the first pass, so each pass adds at least one and the loop ends.
    auto short_of_limit = [&] {
        return std::ranges::any_of(groups, [&](const auto& entry) { return entry.second.size() < limit; });
    };
    while (short_of_limit()) {
        for (const auto& image : accepted) {
            if (!image) {
                continue;
            }
            auto& group = groups[image->width * image->height];
            if (group.size() < limit) {
                group.push_back(image);
            }
        }
    }

    for (auto& [area, group] : groups) {
        std::mt19937 engine(std::random_device{}());
        std::shuffle(group.begin(), group.end(), engine);
        result.sizes.push_back(area);
    }
    result.limit = limit;
    return result;
}

} // namespace

class PatchBundleImpl {
public:
    PatchBundleImpl(const states::PatchState& state_, std::vector<int> tags_, std::uint64_t limit_,
                    const PatchImageSet& (*source_)())
        : state(state_), tags(std::move(tags_)), wanted_limit(limit_), source(source_) {}

    // The groups, checked on the first call.
    const PatchGroups& grouped() const {
        std::call_once(checked, [this] { groups = group_images(state.id_hash(), source(), wanted_limit); });
        return groups;
    }
    // Checks `images` now (a set that need not outlive the bundle).
    void group_now(const PatchImageSet& images) {
        std::call_once(checked, [&] { groups = group_images(state.id_hash(), images, wanted_limit); });
    }

    states::PatchState state;
    std::vector<int> tags;

private:
    std::uint64_t wanted_limit;
    const PatchImageSet& (*source)();
    mutable std::once_flag checked;
    mutable PatchGroups groups;
};

} // namespace impl

namespace {

const std::shared_ptr<const states::PatchImage>& empty_image() {
    static const std::shared_ptr<const states::PatchImage> empty;
    return empty;
}

} // namespace

PatchBundle::PatchBundle(const states::PatchState& state, const PatchImageSet& images, std::vector<int> tags,
                         std::uint64_t limit) {
    auto impl = std::make_shared<impl::PatchBundleImpl>(state, std::move(tags), limit, nullptr);
    impl->group_now(images);
    impl_ = std::move(impl);
}

PatchBundle::PatchBundle(const states::PatchState& state, const PatchImageSet& (*images)(), std::vector<int> tags,
                         std::uint64_t limit)
    : impl_(std::make_shared<impl::PatchBundleImpl>(state, std::move(tags), limit, images)) {}

const states::PatchState& PatchBundle::state() const {
    return impl_->state;
}

std::vector<int> PatchBundle::tags() const {
    return impl_->tags;
}

std::vector<std::uint64_t> PatchBundle::sizes() const {
    return impl_->grouped().sizes;
}

std::uint64_t PatchBundle::count(std::uint64_t area) const {
    const auto& groups = impl_->grouped().groups;
    const auto found = groups.find(area);
    return found == groups.end() ? 0 : found->second.size();
}

const std::shared_ptr<const states::PatchImage>& PatchBundle::image(std::uint64_t area, std::uint64_t index) const {
    const auto& groups = impl_->grouped().groups;
    const auto found = groups.find(area);
    if (found == groups.end() || found->second.empty()) {
        return empty_image();
    }
    return found->second[index % found->second.size()];
}

std::uint64_t PatchBundle::limit() const {
    return impl_->grouped().limit;
}

} // namespace lumivant
