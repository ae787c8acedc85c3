#pragma once
// The names that UIState stores and its readers compare with plain string equality: workspaces,
// panels, folder-list modes, the browser's sort keys and the tools' keys. They travel in
// settings.json and must stay byte for byte as they are.
#include <array>

#include "state/SortCaptions.h"

namespace lumivant {

// The current workspace (run-time, not saved).
namespace workspaces {
inline constexpr const char* browser = "Browser Workspace";
inline constexpr const char* editor = "Editor Workspace";
inline constexpr const char* variants = "Variants Workspace";
inline constexpr const char* fullscreenPreview = "FullscreenPreview";
} // namespace workspaces

// The panel fields; the empty string hides a panel.
namespace panels {
inline constexpr const char* functionPresets = "Function Presets";
inline constexpr const char* functionSnapshots = "Function Snapshots";
inline constexpr const char* functionFolders = "Function Folders";
inline constexpr const char* functionProjects = "Function Projects"; // the browser lists a project
inline constexpr const char* tools = "Tools";
} // namespace panels

// The browser's folder list: every folder, or the favourites only.
namespace folder_modes {
inline constexpr const char* all = "folders_mode_all";
inline constexpr const char* favorites = "folders_mode_favorites";
} // namespace folder_modes

// The browser's sort orders ("_des", not "_desc"; time ascending is "Newer First").
namespace sort_modes {
inline constexpr const char* nameAsc = "sorting_mode_name_asc";
inline constexpr const char* nameDes = "sorting_mode_name_des";
inline constexpr const char* timeAsc = "sorting_mode_time_asc";
inline constexpr const char* timeDes = "sorting_mode_time_des";
inline constexpr const char* ratingAsc = "sorting_mode_rating_asc";
inline constexpr const char* ratingDes = "sorting_mode_rating_des";
} // namespace sort_modes

struct SortMode {
    const char* key;
    const char* caption;
};

// In the order of the sort-mode choice list; the first is the initial order.
inline constexpr std::array<SortMode, 6> browserSortModes{{
    {sort_modes::nameAsc, sort_captions::nameAZ},
    {sort_modes::nameDes, sort_captions::nameZA},
    {sort_modes::timeAsc, sort_captions::newerFirst},
    {sort_modes::timeDes, sort_captions::olderFirst},
    {sort_modes::ratingAsc, sort_captions::rating05},
    {sort_modes::ratingDes, sort_captions::rating50},
}};

// The keys under which the collapsible tools keep their expanded flag ("open" in settings.json).
namespace tool_keys {
inline constexpr const char* filmProfiles = "Film Profiles Tool";
inline constexpr const char* presets = "Presets Tool";
inline constexpr const char* source = "Source Tool";
inline constexpr const char* output = "Output Tool";
inline constexpr const char* expand = "Expand Tool";
inline constexpr const char* print = "Print Tool";
inline constexpr const char* colorHead = "Color Head Tool";
inline constexpr const char* filmGrain = "Film Grain Tool";
inline constexpr const char* halation = "Halation Tool";
inline constexpr const char* bloom = "Bloom Tool";
inline constexpr const char* vignette = "Vignette Tool";
inline constexpr const char* folderList = "Folder List Tool";
inline constexpr const char* filmCompression = "Film Compression Tool";
inline constexpr const char* filmDeveloper = "Film Developer Tool";
inline constexpr const char* filmDamage = "Film Damage Tool";
// The overscan tool keeps a state of its own rather than sharing the expand tool's; it is not
// among the initially stored keys (an absent key counts as expanded).
inline constexpr const char* overscan = "Overscan Tool";
} // namespace tool_keys

// The keys a fresh UIState holds, each expanded.
inline constexpr std::array<const char*, 15> initiallyOpenTools{
    tool_keys::filmProfiles,    tool_keys::presets,       tool_keys::source,    tool_keys::output,
    tool_keys::expand,          tool_keys::print,         tool_keys::colorHead, tool_keys::filmGrain,
    tool_keys::halation,        tool_keys::bloom,         tool_keys::vignette,  tool_keys::folderList,
    tool_keys::filmCompression, tool_keys::filmDeveloper, tool_keys::filmDamage};

} // namespace lumivant
