#pragma once
// Display texts of the Exif rationals shown in the status bars: aperture, exposure time and
// focal length. Each takes the rational's signed 32-bit numerator and denominator as Exiv2
// reports them; a value that cannot be shown gives an empty text (or 0 mm), never a trap.
//
//   fNumberText(28, 10)       -> "f/2.8"
//   exposureTimeText(1, 250)  -> "1/250"     exposureTimeText(25, 10) -> "2.5s"
//   focalLengthMillimetres(185, 10) -> 18
#include <cstdint>
#include <string>

namespace lumivant {

// "f/" and n / d with at most six significant digits; empty when d is 0.
std::string fNumberText(std::int32_t numerator, std::int32_t denominator);

// "1/" and the whole quotient d / n for times below one second, else n / d followed by "s";
// empty when d is 0 or n is 0 (a zero time has no reciprocal).
std::string exposureTimeText(std::int32_t numerator, std::int32_t denominator);

// n / d truncated toward zero; 0 when d is 0 or the quotient does not fit 32 bits.
std::int32_t focalLengthMillimetres(std::int32_t numerator, std::int32_t denominator);

} // namespace lumivant
