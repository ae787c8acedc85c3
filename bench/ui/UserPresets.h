#pragma once
// The benchmarks' user presets: saved through the presets manager until it lists `count`, each
// with another exposure so that their thumbnails differ.
#include "state/State.h"
#include "state/presets/PresetsManager.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace lumivant::bench {

inline void saveUserPresets(long count) {
    PresetsManager& presets = PresetsManager::instance();
    const auto& entries = presets.allPresets().entries();
    long made = std::count_if(entries.begin(), entries.end(),
                              [](const PresetEntryPtr& p) { return p->kind == PresetsManager::userKind; });
    for (; made < count; ++made) {
        PresetEntry preset;
        preset.caption = "Preset " + std::to_string(made);
        preset.kind = PresetsManager::userKind;
        preset.state = State::defaults();
        preset.state.input.camera.exposure.compensation = static_cast<float>(made % 7) * 0.25f - 0.75f;
        if (!presets.savePreset(preset)) throw std::runtime_error("a preset was not saved");
    }
}

} // namespace lumivant::bench
