#pragma once
// The bridge between a preset file and the presets manager's PresetEntry: the manager and the
// preset commands (import, export, rewrite, re-caption) read and write presets through it and
// see only whether it worked.
#include "state/presets/PresetEntry.h"
#include "state/presets/PresetImpl.h"

#include <string>

namespace lumivant::preset_file {

// Reads the file into the record's state, caption, creator and time (path and kind are the
// caller's). The state is outside input: missing profile ids are filled from the captions the
// file names, the profile references are resolved again here and unsafe local paths dropped,
// and every slider value is kept inside its range. On failure the record is unchanged.
bool read(PresetEntry& record, const std::string& path);

// Writes the record with the captions of its film and print profiles; true when written.
bool write(const PresetEntry& record, const std::string& path,
           impl::PresetImpl::WriteMode mode = impl::PresetImpl::WriteMode::replace);

// A record holding a copy of the state, all strings empty.
PresetEntry fromState(const State& state);

// The plain default state and empty strings.
PresetEntry makeEmpty();

} // namespace lumivant::preset_file
