#include "state/Json.h"
#include "state/EditSettingsDocument.h"
#include "state/StateRanges.h"

#include <stdexcept>


std::string writeEditSettingsDocument(const EditSettings& settings) {
    return lumivant::states::toJsonDocument(editSettingsDocumentKey, settings);
}

void readEditSettingsDocument(const std::string& text, EditSettings& into) {
    // Slider values are brought into their ranges before the state is read, as a preset's are.
    std::string clamped = text;
    if (lumivant::states::clampDocumentState(clamped, editSettingsDocumentKey) ==
        lumivant::states::RangeCheck::notFinite)
        throw std::runtime_error("Edit document holds a number that is not finite");
    lumivant::states::fromJsonDocument(clamped, editSettingsDocumentKey, into);
}

std::optional<EditSettings> tryReadEditSettingsDocument(const std::string& text) {
    std::optional<EditSettings> settings(std::in_place);
    try {
        readEditSettingsDocument(text, *settings);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // A stored edit may come from another installation: its profile folders are not ours.
    lumivant::State::resolveOutsideProfiles(settings->state);
    return settings;
}
