#pragma once
// The OpenCL program text stored in the executable, and named program texts that the running
// program or a loaded module exports as symbols.
#include "gpu/TextureStorage.h"

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace lumivant {

// Every program is embedded twice: for textures as images and as buffers (the second text's
// symbols carry the suffix "_texture_buffers", see cmake/EmbedOpenCL.cmake).

// Replaces `source` with the embedded program text and returns the text's FNV-1a hash.
std::uint64_t embeddedKernelSource(std::string& source, TextureStorage storage = TextureStorage::image);
// The FNV-1a hash of the embedded program text, computed once per storage.
std::uint64_t embeddedKernelSourceHash(TextureStorage storage = TextureStorage::image);

// A named embedded source: the symbols <name> (first byte) and <name>_len (32-bit length), with
// every '.' and '/' of the name replaced by '_'; for buffers the symbols with the suffix, or the
// plain ones when a source has no second text. Throws std::runtime_error
// "could not find embedded opencl code for '<name>' error: <reason>".
std::string embedded_kernel_source(const std::string& name, TextureStorage storage = TextureStorage::image);

// Every remaining byte of the stream.
std::vector<std::uint8_t> read_file_bytes(std::istream& stream);

} // namespace lumivant
