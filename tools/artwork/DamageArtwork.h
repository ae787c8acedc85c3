#pragma once
// Film-damage images (dust specks, hairs, scratch strips): light marks on black, 8-bit RGB PNG.
// Every image is a pure function of its kind, size and number, so the build always makes the same
// bytes, and no two images are alike.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumivant::artwork {

// `kind` indexes damage_formats::kKinds, `size` the kind's size list, `number` the image of that size.
std::vector<std::uint8_t> draw_damage(std::size_t kind, std::size_t size, std::size_t number);

} // namespace lumivant::artwork
