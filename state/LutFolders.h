#pragma once
// The user's LUT folders, relative to the user data folder (the same form as the stores'
// local_path values), and their cache folders.

namespace lumivant::platform::lut_folders {

inline constexpr const char* camera = "/LUTs/camera";
inline constexpr const char* cameraCache = "/LUTs/camera/cache";
inline constexpr const char* film = "/LUTs/film";
inline constexpr const char* filmCache = "/LUTs/film/cache";
inline constexpr const char* print = "/LUTs/print";
inline constexpr const char* printCache = "/LUTs/print/cache";

} // namespace lumivant::platform::lut_folders
