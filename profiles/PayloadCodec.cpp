/*
 * Masks and unmasks bytes by XOR with a keystream whose seed is the hash of the key. Since XOR
 * undoes itself, decode and encode share `apply`, and both sides must use the same key.
 */
#include "profiles/PayloadCodec.h"

#include "gpu/Hash.h"

namespace lumivant {
namespace {

// SplitMix64: a small, well-mixed generator; one 64-bit word of keystream per step.
std::uint64_t splitMix64(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

} // namespace

PayloadCodec::PayloadCodec(const ByteVector& key)
    : identity_(key.empty()), seed_(key.empty() ? 0 : fnv1a_hash(key.data(), key.size())) {}

ByteVector PayloadCodec::apply(const ByteVector& bytes) const {
    ByteVector out(bytes);
    if (identity_) {
        return out;
    }
    // A local copy of the seed restarts the keystream on every call, so the result doesn't depend
    // on earlier calls.
    std::uint64_t state = seed_;
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // One word serves eight bytes, lowest byte first: byte 9 takes the second word shifted
        // right by 8.
        if (i % 8 == 0) {
            word = splitMix64(state);
        }
        out[i] ^= static_cast<std::uint8_t>(word >> (8 * (i % 8)));
    }
    return out;
}

ByteVector PayloadCodec::decode(const ByteVector& payload) const {
    return apply(payload);
}

ByteVector PayloadCodec::encode(const ByteVector& lut) const {
    return apply(lut);
}

const ByteVector& profilePayloadKey() {
    static const ByteVector key = [] {
        const char text[] = "lumivant.profile.payload.v1";
        // The minus one leaves the terminating zero out of the key.
        return ByteVector(text, text + sizeof(text) - 1);
    }();
    return key;
}

} // namespace lumivant
