#pragma once
// The catalog's JSON document of one edit: an object with the single key "edit_settings".
// The same edit always gives byte-identical text (edits are addressed by its hash).
#include <optional>
#include <string>

#include "state/EditSettings.h"

inline constexpr const char* editSettingsDocumentKey = "edit_settings";

std::string writeEditSettingsDocument(const EditSettings& settings);

// Reads into `into`, its state's slider values clamped into their ranges (state/StateRanges.h);
// throws std::runtime_error with the archive's message on a missing key or a wrong-typed value,
// leaving `into` partly filled, and on a number that is not finite as a float.
void readEditSettingsDocument(const std::string& text, EditSettings& into);

// A fresh EditSettings read from the document (keys that the document's versions lack keep the
// plain constructors' values), or nothing when the document cannot be read. The document is
// outside input: its profile references are resolved again (State::resolveOutsideProfiles).
std::optional<EditSettings> tryReadEditSettingsDocument(const std::string& text);
