#include "imaging/RawDecodeMemory.h"

#include <algorithm>

namespace lumivant {

namespace {
// Four 16-bit samples: a pixel of the library's memory image, a site of full-colour sensor data.
constexpr std::uint64_t kFourSamples = 8;
} // namespace

std::uint64_t rawUnpackBytes(const RawLayout& layout) {
    // The library allocates the larger of the sensor's and the image's sides, with eight rows
    // more for the decoders that read past the last one.
    const std::uint64_t sites =
        std::max(layout.sensorWidth, layout.width) * (std::max(layout.sensorHeight, layout.height) + 8);
    return sites * (layout.oneSampleASite ? 2 : kFourSamples) + kRawWorkRoom;
}

std::uint64_t rawProcessBytes(const RawLayout& layout, const RawOutput& output) {
    const bool half = output.halfSize && layout.halves;
    const std::uint64_t width = half ? (layout.width + 1) / 2 : layout.width;
    const std::uint64_t height = half ? (layout.height + 1) / 2 : layout.height;
    const auto repeat = static_cast<std::uint64_t>(std::max(output.repeat, 1));
    const std::uint64_t picture =
        width * repeat * height * repeat * 3 * static_cast<std::uint64_t>(std::max(output.sampleBytes, 1));
    return width * height * kFourSamples + picture + kRawWorkRoom;
}

} // namespace lumivant
