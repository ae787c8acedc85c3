#pragma once
// A kernel whose items read texels other than their own cannot read and write one texture: run in
// place, it reads a copy of the source from the memory pool instead.
#include "gpu/Kernel.h"

#include <functional>
#include <memory>

namespace lumivant {

using TextureLaunch = std::function<void(const std::shared_ptr<TextureHolder>& source,
                                         const std::shared_ptr<TextureHolder>& destination)>;

// Calls launch(source, destination) with the kernel's textures, or with a pooled copy of the
// source when source and destination are one texture; nothing without both.
void launch_reading_a_copy_in_place(const Kernel& kernel, const TextureLaunch& launch);

} // namespace lumivant
