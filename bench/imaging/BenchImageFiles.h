#pragma once
// 24 MP image files shared by the imaging benchmarks, written once per process into the temp
// folder and removed when it ends.
#include <string>

namespace lumivant::bench {

inline constexpr int kFileWidth = 6000;
inline constexpr int kFileHeight = 4000;

// A photograph-like JPEG (gradients plus noise), quality 92.
const std::string& jpeg24Mp();

// A 16-bit Bayer DNG of the fixture writer's scene (about 48 MB).
const std::string& dng24Mp();

} // namespace lumivant::bench
