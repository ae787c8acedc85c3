#pragma once
// The baked cubes of fused runs (PointwiseCubeKernel.h), kept per OpenCL context and per settings
// the baked stages bind: the exact bytes of their arguments (a stage's cube_key where its setup
// binds a texture rewritten per render) and the identity of the textures they bind, which the
// kept cube holds on to so that no other texture takes their place (a profile file replaced on
// disk is loaded anew as other textures, so its runs bake anew). A cube is baked once for every
// queue of its context, like the profiles' cubes (profiles/ProfileCacheKey.h): the canvas's, the
// whole frame's and the thumbnails' runs take whichever queue is free, and each baked it again.
// The bake is waited for before the cube is kept, so that another queue never reads it half
// written. The cubes kept take at most `baked_cube_byte_limit` bytes; the least recently used go
// first (a run that holds one keeps it).
#include "processor/PointwiseCubeKernel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace lumivant::processor {

// Six 65^3 float cubes (4.4 MB each): a look's runs and a few thumbnails' between two edits.
inline constexpr std::uint64_t baked_cube_byte_limit = std::uint64_t{27} << 20;

// The cube of the members of `slots` that have a kernel, for the settings they bind now, the side
// and the domain: a kept one of the queue's context, or a fresh side^3 float cube that `bake`
// fills on `command_queue` (then kept once the bake has run).
std::shared_ptr<TextureHolder> baked_cube(const void* command_queue, const std::vector<RunMember>& slots, int side,
                                          const CubeDomain& domain,
                                          const std::function<void(const std::shared_ptr<TextureHolder>&)>& bake);

// Lets every kept cube go, and the textures their keys hold (the editor's last document closed).
void release_baked_cubes();

// The device bytes of the cubes kept (tests and diagnostics).
std::uint64_t baked_cube_bytes();

} // namespace lumivant::processor
