#pragma once
// An image set holding PNG files of its own, for tests that make their images (the program's sets
// view the artwork embedded in the executable). It stands wherever a set is taken.
#include "overscan/ImageSet.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace lumivant::test {

struct OwnedImageSet {
    explicit OwnedImageSet(std::vector<std::vector<std::uint8_t>> buffers)
        : files(std::move(buffers)), set(viewsOf(files)) {}
    operator const ImageSet&() const { return set; }

    // Moving the list keeps each file's bytes where they are, so the views stay good.
    std::vector<std::vector<std::uint8_t>> files;
    ImageSet set;

private:
    static std::vector<ImageSet::Bytes> viewsOf(const std::vector<std::vector<std::uint8_t>>& files) {
        std::vector<ImageSet::Bytes> views;
        views.reserve(files.size());
        for (const auto& file : files) views.emplace_back(file.data(), file.size());
        return views;
    }
};

} // namespace lumivant::test
