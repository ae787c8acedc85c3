#pragma once
// Captions of sort orders, shown in combo boxes. The presets' sort orders and the browser's share
// the first four.
namespace lumivant::sort_captions {

inline constexpr const char* nameAZ = "By Name A-Z";
inline constexpr const char* nameZA = "By Name Z-A";
inline constexpr const char* newerFirst = "Newer First";
inline constexpr const char* olderFirst = "Older First";
inline constexpr const char* rating05 = "By Rating 0-5";
inline constexpr const char* rating50 = "By Rating 5-0";

} // namespace lumivant::sort_captions
