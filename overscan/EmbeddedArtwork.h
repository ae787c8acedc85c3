#pragma once
// Reads the artwork blobs that the build embeds into the executable (layout in ArtworkBlob.h).
#include "overscan/ImageSet.h"

#include <cstdint>
#include <span>
#include <vector>

namespace lumivant::impl {

// The image sets of a blob, in stored order, viewing the blob's bytes. A blob that does not match
// its layout is a broken build: std::runtime_error.
std::vector<ImageSet> read_artwork_blob(std::span<const std::uint8_t> blob);

} // namespace lumivant::impl
