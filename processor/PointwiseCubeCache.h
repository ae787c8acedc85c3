#pragma once
// The baked cubes of fused runs (PointwiseCubeKernel.h), kept per command queue and per settings
// the baked stages bind: the exact bytes of their arguments (a stage's cube_key where its setup
// binds a texture rewritten per render) and the identity of the textures they bind, which the
// kept cube holds on to so that no other texture takes their place. A few cubes are kept; the
// least recently used goes first.
#include "processor/PointwiseCubeKernel.h"

#include <functional>
#include <memory>
#include <vector>

namespace lumivant::processor {

// The cube of the members of `slots` that have a kernel, for the settings they bind now, the side
// and the domain: a kept one, or a fresh side^3 float cube that `bake` fills (then kept).
std::shared_ptr<TextureHolder> baked_cube(const void* command_queue, const std::vector<RunMember>& slots, int side,
                                          const CubeDomain& domain,
                                          const std::function<void(const std::shared_ptr<TextureHolder>&)>& bake);

// Lets every kept cube go, and the textures their keys hold (the editor's last document closed).
void release_baked_cubes();

} // namespace lumivant::processor
