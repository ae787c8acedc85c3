/*
 * Applies a film or print-medium profile by binding its three cubes, or copies the image when one
 * of them is absent. The base class keeps the record, the space, the variant and the fetched
 * profile; the two derived classes differ only in the part of State they hand to it. Construction
 * and later updates take the same base update(), so the profile held belongs to the last record
 * given. Both process() and setup() ask has_profile() before the cubes are touched.
 */
#include "processor/FilmProfileKernel.h"

#include "gpu/CLut.h"
#include "gpu/PassKernel.h"
#include "profiles/FilmProfileCache.h"

#include <cmath>

namespace lumivant {

namespace {

// The function-local static is built on first use, so the name is ready for a constructor's
// initialiser list whatever the order of static initialisation.
const std::string& film_profile_kernel_name() {
    static const std::string name = "kernel_lumivant_film_profile";
    return name;
}

// Works on its own copy, so the caller's State keeps its flag. The compression impact stays in the
// record and is still bound.
states::FilmProfile without_compression(states::FilmProfile record) {
    record.compression_enabled = false;
    return record;
}

} // namespace

FilmBaseProfileKernel::FilmBaseProfileKernel(const void* command_queue, const states::FilmProfile& record,
                                             const ColorSpace& space, std::int32_t variant,
                                             std::shared_ptr<TextureHolder> source,
                                             std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                                             const std::string& library_path)
    : Kernel(command_queue, film_profile_kernel_name(), std::move(source), std::move(destination),
             wait_until_completed, library_path) {
    // The lookup needs the command queue, which the Kernel base holds by now.
    update(record, space, variant);
}

FilmBaseProfileKernel::~FilmBaseProfileKernel() = default;

void FilmBaseProfileKernel::update(const states::FilmProfile& record, const ColorSpace& space, std::int32_t variant) {
    record_ = record;
    space_ = space;
    variant_ = variant;
    // Reads the members assigned just above, so they must be set first. A null result is kept;
    // has_profile() tests for it.
    profile_ = FilmProfileCache::instance().get(get_command_queue(), record_.profile.full_path(),
                                                record_.profile.cache_dir_path, profilePayloadKey(), space_, variant_);
}

bool FilmBaseProfileKernel::has_profile() const {
    if (!profile_)
        return false;
    // A LUT without a texture counts as missing, because setup() dereferences all three unchecked.
    for (std::size_t i = 0; i < 3; ++i)
        if (!profile_->lut(i) || !profile_->lut(i)->get_texture())
            return false;
    return true;
}

void FilmBaseProfileKernel::process(const std::shared_ptr<TextureHolder>& source,
                                    const std::shared_ptr<TextureHolder>& destination) {
    // Overriding process() alone would hide this overload in the derived type.
    Kernel::process(source, destination);
}

void FilmBaseProfileKernel::process() {
    if (has_profile()) {
        Kernel::process();
        return;
    }
    PassKernel pass(get_command_queue(), get_source(), get_destination(), get_wait_completed(), {});
    pass.process();
}

void FilmBaseProfileKernel::setup(CommandEncoder& encoder) {
    // Without the three cubes process() copies instead and never binds.
    if (!has_profile()) return;
    const float iso = record_.iso_index;
    // The sixth value falls off as a bell curve around index 0: 1 at 0, about 0.607 at 0.5 and
    // about 0.135 at 1 or -1.
    encoder.bind(profile_->lut(0)->get_texture(), profile_->lut(1)->get_texture(), profile_->lut(2)->get_texture(),
                 record_.opacity.map_value(), iso, static_cast<float>(std::exp(-0.5 * std::pow(2.0 * iso, 2.0))),
                 static_cast<std::uint32_t>(record_.compression_enabled ? 1 : 0),
                 record_.compression_impact.map_value(), static_cast<std::uint32_t>(record_.compensate_paper ? 1 : 0));
}

FilmProfileKernel::FilmProfileKernel(const void* command_queue, const State& state,
                                     std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
                                     bool wait_until_completed, const std::string& library_path)
    : FilmBaseProfileKernel(command_queue, state.film, state.input.space, profile_variant, std::move(source),
                            std::move(destination), wait_until_completed, library_path) {}

void FilmProfileKernel::update(const State& state) {
    FilmBaseProfileKernel::update(state.film, state.input.space, profile_variant);
}

FilmPrintProfileKernel::FilmPrintProfileKernel(const void* command_queue, const State& state,
                                               std::shared_ptr<TextureHolder> source,
                                               std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                                               const std::string& library_path)
    : FilmBaseProfileKernel(command_queue, without_compression(state.print_options.print_media), state.input.space,
                            profile_variant, std::move(source), std::move(destination), wait_until_completed,
                            library_path) {}

void FilmPrintProfileKernel::update(const State& state) {
    // update() replaces the whole record, so the flag is cleared again here.
    FilmBaseProfileKernel::update(without_compression(state.print_options.print_media), state.input.space,
                                  profile_variant);
}

} // namespace lumivant
