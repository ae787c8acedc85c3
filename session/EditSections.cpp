#include "session/EditSections.h"

#include "state/EditSettingsDocument.h"

namespace lumivant::edit_sections {

namespace {

template <class Raw> Raw withoutTone(Raw raw) {
    raw.tone = ToneSettings{};
    return raw;
}

CropSettings withoutRequest(CropSettings crop) {
    crop.from_editor = false;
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

std::uint32_t differingInputs(const EditSettings& a, const EditSettings& b) {
    std::uint32_t inputs = 0;
    if (withoutTone(a.apple_raw) != withoutTone(b.apple_raw) || withoutTone(a.lum_raw) != withoutTone(b.lum_raw)) {
        inputs |= bit(change_kind::raw_settings);
    }
    if (withoutRequest(a.crop) != withoutRequest(b.crop)) inputs |= bit(change_kind::crop);
    if (a.apple_raw.tone != b.apple_raw.tone || a.lum_raw.tone != b.lum_raw.tone) inputs |= bit(change_kind::raw_tone);
    if (a.source != b.source) inputs |= bit(change_kind::source);
    if (stateText(a.state) != stateText(b.state)) inputs |= bit(change_kind::film_state);
    return inputs;
}

} // namespace lumivant::edit_sections
