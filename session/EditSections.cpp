/*
 * Compares two edits section by section and returns the differences as a bit mask, one bit per
 * change kind. Each helper first blanks, on its own copy, the fields that belong to another
 * section or leave the image alone, so plain equality decides the rest and the caller's edits stay
 * untouched. The mask can then be reduced to its lowest kind, which relies on the kinds being
 * numbered in renderer order.
 */
#include "session/EditSections.h"

#include "state/EditSettingsDocument.h"

namespace lumivant::edit_sections {

namespace {

template <class Raw> Raw withoutTone(Raw raw) {
    raw.tone = ToneSettings{};
    return raw;
}

// What of a crop the cut image depends on.
CropSettings cutting(CropSettings crop) {
    // Crops that are off compare equal whatever rectangle or transforms they still carry.
    if (!crop.enabled) return CropSettings{};
    crop.from_editor = false;
    crop.proportion_x = 0.0f;
    crop.proportion_y = 0.0f;
    return crop;
}

// The State as the catalog's document holds it, everything else at its defaults.
std::string stateText(const State& state) {
    EditSettings only;
    only.state = state;
    return writeEditSettingsDocument(only);
}

constexpr std::uint32_t bit(std::int32_t kind) { return 1u << kind; }

} // namespace

std::int32_t earliestInput(std::uint32_t inputs) {
    for (std::int32_t kind = change_kind::raw_settings; kind <= change_kind::film_state; ++kind) {
        // With kinds 2 and 5 set the mask is 36, and the loop returns 2.
        if (inputs & bit(kind)) return kind;
    }
    return change_kind::none;
}

bool sameCroppedImage(const CropSettings& a, const CropSettings& b) { return cutting(a) == cutting(b); }

bool sameCropEdit(const CropSettings& a, const CropSettings& b) {
    const auto unmarked = [](CropSettings crop) {
        crop.from_editor = false;
        return crop;
    };
    return unmarked(a) == unmarked(b);
}

std::uint32_t differingInputs(const EditSettings& a, const EditSettings& b) {
    std::uint32_t inputs = 0;
    // Tone has its own bit below, so a tone-only edit must not report raw_settings too.
    if (withoutTone(a.apple_raw) != withoutTone(b.apple_raw) || withoutTone(a.lum_raw) != withoutTone(b.lum_raw)) {
        inputs |= bit(change_kind::raw_settings);
    }
    if (!sameCroppedImage(a.crop, b.crop)) inputs |= bit(change_kind::crop);
    if (a.apple_raw.tone != b.apple_raw.tone || a.lum_raw.tone != b.lum_raw.tone) inputs |= bit(change_kind::raw_tone);
    if (a.source != b.source) inputs |= bit(change_kind::source);
    if (stateText(a.state) != stateText(b.state)) inputs |= bit(change_kind::film_state);
    return inputs;
}

} // namespace lumivant::edit_sections
