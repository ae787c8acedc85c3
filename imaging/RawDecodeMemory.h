#pragma once
// The memory LibRaw takes for one camera raw file, estimated from the sizes the file states once it
// is open, before its sensor data is read: its decodes reserve it from the decode budget
// (imaging/DecodeBudget.h) as the other decoders reserve theirs. A 24 MP raw holds some 50 MB of
// sensor data, a 190 MB memory image of four 16-bit samples a pixel while it is processed, and the
// picture written from it; a dozen of them decoded at once for a grid's thumbnails are gigabytes.
//
//   RawLayout layout;  processor.openedLayout(layout);
//   auto held = DecodeBudget::process().reserve(layout.width, layout.height,
//                                               rawUnpackBytes(layout) + rawProcessBytes(layout, output), path);
#include <cstdint>

namespace lumivant {

// The sizes of an open raw file that its buffers follow, as the file states them.
struct RawLayout {
    std::uint64_t sensorWidth = 0; // the sensor data's sites, margins included
    std::uint64_t sensorHeight = 0;
    std::uint64_t width = 0; // the image's pixels, before any turn
    std::uint64_t height = 0;
    // One sample a site (a colour filter array, or a monochrome sensor): unpacked as 16-bit
    // samples. Otherwise every site holds up to four samples (a linear DNG, a Foveon sensor).
    bool oneSampleASite = true;
    // A 2 x 2 colour filter pattern, which can be processed at half size.
    bool halves = true;
};

// What one processing makes: at half size or full, and the picture written from it.
struct RawOutput {
    bool halfSize = false;
    int sampleBytes = 1; // 1 or 2
    int repeat = 1;      // each processed pixel written as a repeat x repeat block
};

// The decoders' buffers of a tile or a row, the bands of the demosaic and the colour steps, the
// histograms and curves: a few megabytes whatever the size, counted in each figure below.
inline constexpr std::uint64_t kRawWorkRoom = 16'000'000;

// What the library keeps of the file once it is unpacked (the sensor data, until the file is
// closed), with the work room its decoders take while they read.
std::uint64_t rawUnpackBytes(const RawLayout& layout);

// What one processing holds beyond the sensor data: the library's memory image (four 16-bit samples
// a pixel, of a quarter of the pixels at half size), the picture written from it, and the work room
// of the demosaic and the colour steps.
std::uint64_t rawProcessBytes(const RawLayout& layout, const RawOutput& output);

} // namespace lumivant
