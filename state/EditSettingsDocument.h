#pragma once
// The catalog's JSON document of one edit: an object with the single key "edit_settings".
// The same edit always gives byte-identical text (edits are addressed by its hash).
#include <optional>
#include <string>

#include "state/EditSettings.h"

inline constexpr const char* editSettingsDocumentKey = "edit_settings";

std::string writeEditSettingsDocument(const EditSettings& settings);

// Reads into `into`; throws std::runtime_error with the archive's message on a missing key or a
// wrong-typed value, leaving `into` partly filled.
void readEditSettingsDocument(const std::string& text, EditSettings& into);

// A fresh EditSettings read from the document (keys that the document's versions lack keep the
// plain constructors' values), or nothing when the document cannot be read. The document is
// outside input: its profile references are resolved again (State::resolveOutsideProfiles).
std::optional<EditSettings> tryReadEditSettingsDocument(const std::string& text);
