/*
 * Copies presets between the manager's PresetEntry and PresetImpl, which does the parsing and
 * writing. Reading resolves the profiles before it touches the record; writing looks up the
 * captions from which a later read can fill in missing profile ids. Error details end here:
 * callers get a bool.
 */
#include "state/presets/PresetFile.h"

#include "state/ProfileContext.h"

namespace lumivant::preset_file {

bool read(PresetEntry& record, const std::string& path) {
    auto preset = impl::PresetImpl::read(path);
    if (!preset) return false;
    impl::PresetImpl& file = **preset;
    resolvePresetProfiles(file.state, file.film.caption, file.print.caption);
    State::resolveOutsideProfiles(file.state);
    record.state = file.state;
    record.caption = file.caption;
    record.creator = file.creator;
    record.time = file.time;
    return true;
}

bool write(const PresetEntry& record, const std::string& path, impl::PresetImpl::WriteMode mode) {
    auto preset = std::make_shared<impl::PresetImpl>();
    // Without an installed catalogue both captions stay empty and the preset is still written.
    if (const auto catalogue = installedProfileCatalogue()) {
        preset->film.caption = catalogue->filmCaptionById(record.state.film.profile.id);
        preset->print.caption = catalogue->printCaptionById(record.state.print_options.print_media.profile.id);
    }
    preset->caption = record.caption;
    preset->creator = record.creator;
    preset->time = record.time;
    preset->state = record.state;
    return impl::PresetImpl::write(preset, path, mode).ok();
}

PresetEntry fromState(const State& state) {
    PresetEntry record;
    record.state = state;
    return record;
}

PresetEntry makeEmpty() { return PresetEntry{}; }

} // namespace lumivant::preset_file
