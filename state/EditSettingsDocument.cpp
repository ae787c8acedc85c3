#include "state/Json.h"
#include "state/EditSettingsDocument.h"


std::string writeEditSettingsDocument(const EditSettings& settings) {
    return lumivant::states::toJsonDocument(editSettingsDocumentKey, settings);
}

void readEditSettingsDocument(const std::string& text, EditSettings& into) {
    lumivant::states::fromJsonDocument(text, editSettingsDocumentKey, into);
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
