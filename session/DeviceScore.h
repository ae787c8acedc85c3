#pragma once
// Ranking of OpenCL devices by their labels, for choosing the processing device when the user has
// not chosen one.
#include <string_view>

namespace lumivant {

// The decimal number that follows the first occurrence of `keyword` (skipping anything up to
// the first digit); 0 when the keyword is absent or no digit follows.
int numberAfterKeyword(std::string_view text, std::string_view keyword);

// Score of a device label: discrete GPUs by family and model number, integrated ones low,
// anything unknown 1.
int gpuDeviceScore(std::string_view label);

} // namespace lumivant
