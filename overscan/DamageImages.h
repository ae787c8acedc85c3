#pragma once
// The built-in film-damage image sets: 8-bit RGB PNG files of light marks on black, embedded in the
// executable. Dust: 800 images of 128, 16, 32 and 64 pixels square (200 each, in that order);
// hairs: 600 of 128, 256 and 64 square; scratches: 200 upright strips of 256x1024, 64x128,
// 128x256 and 128x512 (50 each).
#include "overscan/ImageSet.h"

namespace lumivant {

const PatchImageSet& dustPatchImages();
const PatchImageSet& hairsPatchImages();
const PatchImageSet& scratchesPatchImages();

} // namespace lumivant
