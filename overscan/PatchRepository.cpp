/*
 * Builds one patch bundle per built-in damage kind and answers lookups by id hash or tag. The
 * shared repository is made on first use and filled behind a once-flag, so building it again
 * changes nothing. Lists of ids follow the order of the kind table, and an id without a bundle
 * yields an empty pointer, not an error.
 */
#include "overscan/PatchRepository.h"

#include "overscan/DamageImages.h"
#include "overscan/PatchBundle.h"
#include "state/AssetDefaults.h"

#include <algorithm>

namespace lumivant {

namespace {

constexpr std::uint64_t kImagesPerSize = 512;

} // namespace

namespace impl {

const std::vector<PatchKindDefinition>& builtinPatchKinds() {
    static const std::vector<PatchKindDefinition> kinds{
        {states::dustPatchDefaults(), &dustPatchImages, {0, 1}},
        {states::hairsPatchDefaults(), &hairsPatchImages, {0, 1}},
        {states::scratchesPatchDefaults(), &scratchesPatchImages, {0, 1}},
    };
    return kinds;
}

std::shared_ptr<patch_repo_impl> patch_repo_impl::instance() {
    auto repository = std::make_shared<patch_repo_impl>();
    repository->build();
    return repository;
}

std::uint64_t patch_repo_impl::build() {
    std::call_once(built_, [this] {
        // If a bundle constructor throws, call_once lets the next caller run this again, so it has
        // to start from empty containers.
        ids.clear();
        bundles.clear();
        for (const auto& kind : builtinPatchKinds()) {
            // Hands over the function that returns the images, not the images, so none is decoded
            // here.
            auto bundle = std::make_shared<const PatchBundle>(kind.defaults, kind.images, kind.tags, kImagesPerSize);
            const auto key = kind.defaults.id_hash();
            bundles[key] = std::move(bundle);
            ids.push_back(key);
        }
    });
    return ids.size();
}

std::vector<std::uint64_t> patch_repo_impl::filter(const std::vector<int>& tags) const {
    if (tags.empty()) {
        return ids;
    }
    std::vector<std::uint64_t> result;
    for (const auto id : ids) {
        const auto& bundle = find(id);
        // without_bundle() erases the bundle but leaves its id listed.
        if (!bundle) {
            continue;
        }
        const auto kind_tags = bundle->tags();
        // One shared tag is enough: {1, 7} matches a kind tagged {0, 1}.
        if (std::ranges::any_of(tags, [&](int tag) { return std::ranges::find(kind_tags, tag) != kind_tags.end(); })) {
            result.push_back(id);
        }
    }
    return result;
}

std::shared_ptr<patch_repo_impl> patch_repo_impl::without_bundle(std::uint64_t id_hash) const {
    auto variant = std::make_shared<patch_repo_impl>();
    // Uses up the copy's own once-flag, so a later build() on it cannot bring the erased bundle
    // back.
    std::call_once(variant->built_, [&] {
        variant->ids = ids;
        variant->bundles = bundles;
        variant->bundles.erase(id_hash);
    });
    return variant;
}

const std::shared_ptr<const PatchBundle>& patch_repo_impl::find(std::uint64_t id_hash) const {
    static const std::shared_ptr<const PatchBundle> none;
    const auto found = bundles.find(id_hash);
    return found == bundles.end() ? none : found->second;
}

} // namespace impl

const std::shared_ptr<impl::patch_repo_impl>& get_patch_repository() {
    static const std::shared_ptr<impl::patch_repo_impl> repository = impl::patch_repo_impl::instance();
    return repository;
}

void init_patch_repository() {
    get_patch_repository()->build();
}

} // namespace lumivant
