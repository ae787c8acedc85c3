#pragma once
// An ordered list of encoded PNG files: views of bytes that outlive the set, such as the artwork
// embedded in the executable (nothing is copied).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace lumivant {

class ImageSet {
public:
    using Bytes = std::span<const std::uint8_t>;

    ImageSet() = default;
    // Views bytes that outlive the set (the embedded artwork).
    explicit ImageSet(std::vector<Bytes> views) : images_(std::move(views)) {}

    ImageSet(ImageSet&&) noexcept = default;
    ImageSet& operator=(ImageSet&&) noexcept = default;
    ImageSet(const ImageSet&) = delete;
    ImageSet& operator=(const ImageSet&) = delete;

    std::size_t size() const { return images_.size(); }
    bool empty() const { return images_.empty(); }
    // The whole PNG file at `index` (0 to size() - 1).
    Bytes operator[](std::size_t index) const { return images_[index]; }
    auto begin() const { return images_.begin(); }
    auto end() const { return images_.end(); }

private:
    std::vector<Bytes> images_;
};

// The image sets of gate layers (Part of the gate catalogue) and of damage kinds.
using GateImageSet = ImageSet;
using PatchImageSet = ImageSet;

} // namespace lumivant
