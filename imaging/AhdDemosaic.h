#pragma once
// LibRaw's AHD demosaic (adaptive homogeneity-directed) of a three-colour Bayer memory image, every
// sample the one the library writes, on the one parallel loop in bands of rows. The library works
// in 512-pixel tiles on its OpenMP threads, each pixel through a call of its own for the Lab
// conversion; here each band keeps a few rows of each step (the greens of both directions, their
// Lab values, their homogeneity) and goes down the image once, on the cores the rest of the program
// shares. A pixel's result depends only on the mosaic within five pixels of it, so the cut into
// bands and tiles changes no value. A band writes only the samples other than the filter colour's,
// which no band reads.
//
// Called where the library would run its AHD, after its border interpolation and its Lab tables
// (cielab(0, 0)) are made; it writes the pixels five and more from every edge.
#include <cstdint>

namespace lumivant {

struct AhdMosaic {
    std::uint16_t (*image)[4] = nullptr; // rows of `width` pixels; the filter colour is the sample
    int width = 0;
    int height = 0;
    unsigned filters = 0;          // LibRaw's filters word with the second green folded into 1
    const float* cubeRoot = nullptr; // the library's 0x10000 cube roots of its Lab conversion
    const float (*xyzCam)[4] = nullptr; // its camera-to-XYZ rows, divided by the D65 white
};

void ahdDemosaic(const AhdMosaic& mosaic);

} // namespace lumivant
