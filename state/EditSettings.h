#pragma once
// The complete, non-destructive edit of one image: the film state, both raw decoders' settings,
// the source settings and the crop, plus request flags that travel with every copy and are never
// saved.
#include <chrono>
#include <cstdint>

#include "state/CropSettings.h"
#include "state/RawSettings.h"
#include "state/State.h"

// Where a document's renderer restarts after a change (EditSettings::change_kind).
namespace change_kind {
inline constexpr std::int32_t none = 0;
inline constexpr std::int32_t raw_settings = 1; // reload the raw file
inline constexpr std::int32_t crop = 2;
inline constexpr std::int32_t raw_tone = 3;
inline constexpr std::int32_t source = 4;       // source colour profile
inline constexpr std::int32_t film_state = 5;
} // namespace change_kind

struct EditSettings {
    // Never set from a clock: kept through copies and written back unchanged.
    std::chrono::system_clock::time_point time_created{};
    lumivant::State state;
    AppleRawSettings apple_raw;
    LumRawSettings lum_raw;
    SourceSettings source;
    CropSettings crop;

    // Request flags of one publication; copied with the value, never saved.
    bool preset_applied = false;   // a preset's State was applied
    bool from_snapshot = false;    // a snapshot's edit was loaded
    bool suppress_refresh = false; // the change comes from a tool, which ignores it
    bool reapply_profile = false;  // grain, halation and damage tools reload their named profile
    bool from_history = false;     // applied by undo or redo: not recorded again
    bool skip_history = false;     // re-published only to change the view: not recorded
    std::int32_t change_kind = change_kind::none;

    // Clears the request flags (not change_kind), as the undo history stores a value.
    void clearRequestFlags() {
        preset_applied = from_snapshot = suppress_refresh = false;
        reapply_profile = from_history = skip_history = false;
    }

    template <class Archive> void serialize(Archive& ar, std::uint32_t version);
};
