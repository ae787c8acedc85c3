#pragma once
// The process-wide list of film-damage kinds (dust, hairs, scratches): each kind's default
// settings and its patch bundle, keyed by the FNV-1a hash of the kind id.
#include "overscan/ImageSet.h"
#include "state/PatchState.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace lumivant {

class PatchBundle;

namespace impl {

// One built-in kind: its default settings, its embedded images and its tags.
struct PatchKindDefinition {
    states::PatchState defaults;
    const PatchImageSet& (*images)();
    std::vector<int> tags;
};

// dust, hairs, scratches, each with the tags {0, 1}.
const std::vector<PatchKindDefinition>& builtinPatchKinds();

class patch_repo_impl {
public:
    // A new repository, already built.
    static std::shared_ptr<patch_repo_impl> instance();

    // Fills the repository from builtinPatchKinds (each bundle limited to 512 images per size) and
    // returns the number of kinds (3). Only the first call fills: references handed out by find()
    // and held by running kernels stay valid, and the artwork is not decoded again.
    std::uint64_t build();

    // Id hashes in build order for an empty list; otherwise those of the kinds that carry one of
    // the tags, each once.
    std::vector<std::uint64_t> filter(const std::vector<int>& tags) const;

    // A repository that lists the same kinds but holds no bundle for `id_hash` (as when that kind's
    // artwork is missing); it shares every other bundle with this one.
    std::shared_ptr<patch_repo_impl> without_bundle(std::uint64_t id_hash) const;

    // The bundle stored for `id_hash`, or a reference to one process-wide empty pointer. Never
    // changes the repository.
    const std::shared_ptr<const PatchBundle>& find(std::uint64_t id_hash) const;

private:
    std::once_flag built_;
    std::vector<std::uint64_t> ids;
    std::map<std::uint64_t, std::shared_ptr<const PatchBundle>> bundles;
};

} // namespace impl

// The process-wide repository: created and built on the first call (thread-safe), never destroyed
// before exit. Never fails.
const std::shared_ptr<impl::patch_repo_impl>& get_patch_repository();

// The start-up step: creates the repository if needed and builds it.
void init_patch_repository();

} // namespace lumivant
