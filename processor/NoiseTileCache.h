#pragma once
// Noise tiles of the grain stages: a texture of noise made once per command queue and set of
// noise parameters and kept for the process (renders sample it at a fresh random placement, so
// their grain still differs). Holds a few tiles; the least recently used goes first.
#include <cstdint>
#include <functional>
#include <memory>

namespace lumivant {

class TextureHolder;

// The tile of this queue and key, made by `make` when it is not held (under the cache's lock:
// `make` may launch kernels but must not ask the cache again).
std::shared_ptr<TextureHolder> noise_tile(const void* command_queue, std::uint64_t key,
                                          const std::function<std::shared_ptr<TextureHolder>()>& make);

} // namespace lumivant
