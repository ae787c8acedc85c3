#pragma once
// Noise tiles of the grain stages: a texture of noise made once per command queue and set of
// noise parameters and kept for the process (renders sample it at a fresh random placement, so
// their grain still differs). Holds a few tiles; the least recently used goes first.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace lumivant {

class CommandEncoder;
class TextureHolder;

// The tile a kernel makes for these parameters on this queue: a side x side texture of 16-bit
// floats, bound first, then `parameters` binds the rest. `key` names the parameters; the kernel
// runs only when the cache holds no tile of this queue, kernel and key.
std::shared_ptr<TextureHolder> noise_tile(const void* command_queue, const std::string& kernel_name, std::uint64_t side,
                                          std::uint64_t key, const std::function<void(CommandEncoder&)>& parameters);

// Lets every kept tile go (the editor's last document closed).
void release_noise_tiles();

} // namespace lumivant
