/*
 * Converts components between a pixel format's host bytes and 32-bit stored words, with the
 * half-float conversions done on bit patterns. widen and narrow walk the components one by one;
 * halves pass through half_to_float on the way in and float_to_half on the way out. The host side
 * is raw memory that must hold the full count of components, and memcpy spares it any alignment.
 */
#include "gpu/TexelLayout.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace lumivant::texel_layout {

bool stored_as_host_bytes(TextureDesc::PixelFormat format) {
    return format == TextureDesc::rgba32float || format == TextureDesc::rgba32uint;
}

float half_to_float(std::uint16_t half) {
    const std::uint32_t sign = static_cast<std::uint32_t>(half & 0x8000u) << 16;
    const std::uint32_t exponent = (half >> 10) & 0x1fu;
    const std::uint32_t mantissa = half & 0x3ffu;
    if (exponent == 0) {
        // Exponent 0 means zero or a subnormal, worth mantissa x 2^-24; negating the float
        // afterwards keeps a negative zero.
        const float magnitude = std::ldexp(static_cast<float>(mantissa), -24);
        return sign != 0 ? -magnitude : magnitude;
    }
    if (exponent == 31) {
        return std::bit_cast<float>(sign | 0x7f800000u | (mantissa << 13));
    }
    // The exponent bias goes from 15 to 127, hence 112: 0x3c00 has exponent 15, which becomes 127,
    // the float 1.0.
    return std::bit_cast<float>(sign | ((exponent + 112u) << 23) | (mantissa << 13));
}

std::uint16_t float_to_half(float value) {
    const std::uint32_t x = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t sign = (x >> 16) & 0x8000u;
    const std::uint32_t a = x & 0x7fffffffu;
    if (a > 0x7f800000u) {
        return static_cast<std::uint16_t>(sign | 0x7e00u); // not a number
    }
    if (a >= 0x477ff000u) {
        return static_cast<std::uint16_t>(sign | 0x7c00u); // 65520 and above round to infinity
    }
    if (a < 0x38800000u) { // below 2^-14: multiples of 2^-24
        // Ties go to even under the default rounding mode. A result rounded up to 1024 is 0x400,
        // the smallest normal half, so that carry needs no case of its own.
        return static_cast<std::uint16_t>(
            sign | static_cast<std::uint32_t>(std::nearbyint(std::ldexp(std::bit_cast<float>(a), 24))));
    }
    // Adding 0xfff plus the lowest kept bit rounds ties to even: 0x3f801000 lies halfway and falls
    // to 0x3c00, 0x3f803000 rises to 0x3c02. A carry out of the mantissa moves into the exponent,
    // and 0x38000000 is the bias difference, 112 << 23.
    return static_cast<std::uint16_t>(sign | ((a + 0xfffu + ((a >> 13) & 1u) - 0x38000000u) >> 13));
}

std::vector<std::uint32_t> widen(const void* host, TextureDesc::PixelFormat format, std::uint64_t components) {
    std::vector<std::uint32_t> words(components);
    const auto* bytes = static_cast<const std::uint8_t*>(host);
    for (std::uint64_t i = 0; i < components; ++i) {
        switch (format) {
        case TextureDesc::rgba16float: {
            std::uint16_t half = 0;
            std::memcpy(&half, bytes + 2 * i, 2);
            words[i] = std::bit_cast<std::uint32_t>(half_to_float(half));
            break;
        }
        case TextureDesc::rgba16uint: {
            std::uint16_t value = 0;
            std::memcpy(&value, bytes + 2 * i, 2);
            words[i] = value;
            break;
        }
        case TextureDesc::rgba8uint:
            words[i] = bytes[i];
            break;
        default:
            std::memcpy(&words[i], bytes + 4 * i, 4);
            break;
        }
    }
    return words;
}

void narrow(const std::vector<std::uint32_t>& words, TextureDesc::PixelFormat format, void* host) {
    auto* bytes = static_cast<std::uint8_t*>(host);
    for (std::size_t i = 0; i < words.size(); ++i) {
        switch (format) {
        case TextureDesc::rgba16float: {
            const std::uint16_t half = float_to_half(std::bit_cast<float>(words[i]));
            std::memcpy(bytes + 2 * i, &half, 2);
            break;
        }
        case TextureDesc::rgba16uint: {
            // Keeps the low 16 bits without clamping: 65537 becomes 1. The 8-bit case below cuts
            // in the same way.
            const auto value = static_cast<std::uint16_t>(words[i]);
            std::memcpy(bytes + 2 * i, &value, 2);
            break;
        }
        case TextureDesc::rgba8uint:
            bytes[i] = static_cast<std::uint8_t>(words[i]);
            break;
        default:
            std::memcpy(bytes + 4 * i, &words[i], 4);
            break;
        }
    }
}

} // namespace lumivant::texel_layout
