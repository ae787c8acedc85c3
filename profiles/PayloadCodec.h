#pragma once
// The decode step of profile LUT payloads. A payload holds the LUT bytes (an encoded square LUT
// image) masked with a keystream derived from a key; encode and decode are the same operation,
// so a LUT cache file written with `encode` decodes back to the very same bytes. An empty key
// leaves the bytes unchanged.
#include <cstdint>
#include <vector>

namespace lumivant {

using ByteVector = std::vector<std::uint8_t>;

class PayloadCodec {
public:
    explicit PayloadCodec(const ByteVector& key);

    ByteVector decode(const ByteVector& payload) const;
    ByteVector encode(const ByteVector& lut) const;

private:
    ByteVector apply(const ByteVector& bytes) const;

    bool identity_ = true;
    std::uint64_t seed_ = 0;
};

// The key of the profile files this system reads and the profile tool writes.
const ByteVector& profilePayloadKey();

} // namespace lumivant
