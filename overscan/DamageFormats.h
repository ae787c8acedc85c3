#pragma once
// The three built-in film-damage image sets as plain numbers: kind ids and the pixel sizes in stored
// order. The patch repository and the artwork generator (tools/artwork) share this table.
#include <array>
#include <cstddef>
#include <string_view>

namespace lumivant::damage_formats {

struct PatchSize {
    int width;
    int height;
};

struct DamageKind {
    std::string_view id;
    std::size_t size_count;
    std::array<PatchSize, 4> sizes; // stored order; the first size_count entries are used
    int images_per_size;
};

inline constexpr std::size_t kKindCount = 3;
inline constexpr std::size_t kDust = 0;
inline constexpr std::size_t kHairs = 1;
inline constexpr std::size_t kScratches = 2;

inline constexpr std::array<DamageKind, kKindCount> kKinds{{
    {"dust", 4, {{{128, 128}, {16, 16}, {32, 32}, {64, 64}}}, 200},
    {"hairs", 3, {{{128, 128}, {256, 256}, {64, 64}, {0, 0}}}, 200},
    {"scratches", 4, {{{256, 1024}, {64, 128}, {128, 256}, {128, 512}}}, 50},
}};

inline constexpr std::size_t images_in_kind(const DamageKind& kind) {
    return kind.size_count * static_cast<std::size_t>(kind.images_per_size);
}

} // namespace lumivant::damage_formats
