#pragma once
// Textures over host memory. Where textures are row-major buffers (gpu/TextureStorage.h) a 32-bit
// float or integer RGBA texture has the host image's layout, so it can be made over the host's
// pixels themselves (CL_MEM_USE_HOST_PTR): on a device in host memory (PoCL's CPU device) kernels
// then read and write those pixels, nothing is uploaded, and reading the texture back into the same
// pixels maps the buffer instead of copying it. Everything else about the texture is as
// TextureHolder::Make makes it.
//
//   if (auto source = makeTextureOverHost(queue, desc, input.ptr<float>(), owner)) ... // else Make a copy
//   destination->get_contents(output.ptr<float>(), bytes);  // over `output`: synchronises, copies nothing
#include "gpu/TextureDesc.h"

#include <memory>

namespace lumivant {

class TextureHolder;

// A texture over the desc.length() bytes at `host` (which stay valid while `owner` lives; the
// texture keeps it); kernels may change them. Null where the queue's storage or the format does
// not keep the host's layout (then make a texture that copies). Throws texture::memory_exception
// as TextureHolder::Make does.
std::shared_ptr<TextureHolder> makeTextureOverHost(const void* command_queue, const TextureDesc& desc, void* host,
                                                   std::shared_ptr<const void> owner);

} // namespace lumivant
