#pragma once
// What the tests of the editor's preset and snapshot lists and tools share: an edit that differs
// from the defaults only in its exposure, and user presets saved through the presets manager (each
// test starts with none: the folder is the process's, and a list counts what it holds).
#include "state/EditSettings.h"
#include "state/State.h"
#include "state/presets/PresetsManager.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

namespace lumivant::test {

// The product defaults with the given exposure compensation.
inline EditSettings exposed(float compensation) {
    EditSettings edit;
    edit.state = State::defaults();
    edit.state.input.camera.exposure.compensation = compensation;
    return edit;
}

// Removes every preset file but the branded ones and reads the folders again: the test lists only
// the presets it saves itself, whatever an earlier test of the process saved.
inline void forgetSavedPresets() {
    PresetsManager& presets = PresetsManager::instance();
    for (const PresetEntryPtr& preset : presets.allPresets().entries()) {
        if (preset->kind != PresetsManager::brandedKind) std::filesystem::remove(preset->path);
    }
    presets.init();
}

// User presets with these captions, the i-th with exposure -1 + 0.5 i and push 1 + i; their ids.
inline std::vector<std::string> saveUserPresets(const std::vector<std::string>& captions) {
    PresetsManager& presets = PresetsManager::instance();
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < captions.size(); ++i) {
        PresetEntry preset;
        preset.caption = captions[i];
        preset.kind = PresetsManager::userKind;
        preset.state = exposed(-1.0f + 0.5f * static_cast<float>(i)).state;
        preset.state.film.iso_index = 1.0f + static_cast<float>(i);
        EXPECT_TRUE(presets.savePreset(preset));
        ids.push_back(presets.allPresets().entries().back()->path);
    }
    return ids;
}

} // namespace lumivant::test
