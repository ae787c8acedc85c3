#pragma once
// The system's standard string hash: 64-bit FNV-1a over the bytes (no terminator). Stored file
// names and cache keys depend on it, so no library hash may take its place.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lumivant {

inline constexpr std::uint64_t fnv1a_offset_basis = 0xcbf29ce484222325ULL;
inline constexpr std::uint64_t fnv1a_prime = 0x100000001b3ULL;

inline std::uint64_t fnv1a_hash(const void* data, std::size_t size) {
    std::uint64_t hash = fnv1a_offset_basis;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= fnv1a_prime;
    }
    return hash;
}

constexpr std::uint64_t fnv1a_hash(std::string_view text) {
    std::uint64_t hash = fnv1a_offset_basis;
    for (char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= fnv1a_prime;
    }
    return hash;
}

// The hash over the eight bytes of a 64-bit value, least significant first.
constexpr std::uint64_t fnv1a_hash_u64(std::uint64_t value) {
    std::uint64_t hash = fnv1a_offset_basis;
    for (int i = 0; i < 8; ++i) {
        hash ^= (value >> (8 * i)) & 0xffU;
        hash *= fnv1a_prime;
    }
    return hash;
}

} // namespace lumivant
