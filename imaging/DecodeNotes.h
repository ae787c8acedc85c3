#pragma once
// What a codec tells about a picture it did give, beyond its pixels: the damage it passed over
// (the loader reports it) and whether it converted CMYK samples into the working space (so the
// file's own profile no longer describes the pixels).
#include <string>

namespace lumivant {

struct DecodeNotes {
    std::string damage;    // what could not be decoded, in words; empty for a whole file
    bool fromCmyk = false; // CMYK samples converted into "sRGB IEC61966-2.1"
};

} // namespace lumivant
