#include "processor/Base.h"

#include "gpu/TransformTypes.h"
#include "processor/CameraProfileKernel.h"
#include "processor/CineonPrintSpace.h"
#include "processor/FilmProfileKernel.h"

namespace lumivant::processor {

namespace {
constexpr std::int32_t camera_space_type = 30; // LMVT_Camera
}

Base::Base(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
           std::shared_ptr<TextureHolder> destination, bool wait, const std::string& library_path)
    : Filter(command_queue, std::move(source), std::move(destination), wait, library_path) {
    name = "Base Filter";
    const auto& input = state.input;

    if (input.camera.include || input.include) {
        input_transform_ = std::make_shared<StreamTransform>(command_queue, nullptr, nullptr, input.space,
                                                             LMVT_Inverse, 1.0f, wait, library_path);
        output_transform_ = std::make_shared<StreamTransform>(command_queue, nullptr, nullptr, input.space,
                                                              LMVT_Forward, 1.0f, wait, library_path);
        add(input_transform_, input.space_active);
    }
    if (input.include && input.camera.include) {
        camera_profile_ =
            std::make_shared<CameraProfileKernel>(command_queue, state, nullptr, nullptr, wait, library_path);
        add(camera_profile_, true);
    }
    if (state.film.include) {
        film_profile_ = std::make_shared<FilmProfileKernel>(command_queue, state, nullptr, nullptr, wait, library_path);
        add(film_profile_, true);
    }
    if (state.print_options.include && state.print_options.print_media.include) {
        print_profile_ =
            std::make_shared<FilmPrintProfileKernel>(command_queue, state, nullptr, nullptr, wait, library_path);
        add(print_profile_, true);
        cineon_print_transform_ = std::make_shared<StreamTransform>(command_queue, nullptr, nullptr,
                                                                    cineon_print_space(), LMVT_Inverse, 1.0f, wait,
                                                                    library_path);
        add(cineon_print_transform_, false);
    }
    if (output_transform_)
        add(output_transform_, state.output.space_active);
}

Base::~Base() = default;

bool Base::any_film_effect(const State& state) {
    const bool effect = state.input.ca_reduction.enabled || state.expand.enabled || state.print_options.enabled ||
                        state.print_options.color_head.enabled || state.film.enabled ||
                        state.grain_options.enabled || state.bloom_options.enabled ||
                        state.halation_options.enabled || state.vignette_options.enabled ||
                        state.film_breath.enabled;
    return effect || state.input.space.id != state.input.working_space.id;
}

bool Base::normalize_enabled(const State& state) {
    if (state.print_options.print_media.profile.id == "linear")
        return state.film.enabled;
    return state.film.profile.normalize && (state.film.enabled || state.print_options.enabled);
}

void Base::update(const State& state) {
    const bool effect = any_film_effect(state);
    const auto& input = state.input;
    const auto& print = state.print_options;

    set_enabled(input_transform_, effect && input.space_active);

    const bool camera = input.space.type == camera_space_type && input.camera.enabled;
    if (camera_profile_ && camera)
        camera_profile_->update(state);
    set_enabled(camera_profile_, camera);

    if (film_profile_) {
        film_profile_->update(state);
        set_enabled(film_profile_, state.film.enabled);
    }
    if (print_profile_) {
        print_profile_->update(state);
        set_enabled(print_profile_, print.print_media.profile.is_exist && print.enabled);
    }
    set_enabled(cineon_print_transform_, print.cineon_print_space && print.enabled);
    set_enabled(output_transform_, effect && state.output.space_active);
}

std::vector<Base::Slot> Base::slots() const {
    const std::pair<std::shared_ptr<Kernel>, const char*> names[] = {
        {input_transform_, "input transform"}, {camera_profile_, "camera profile"},
        {film_profile_, "film profile"},       {print_profile_, "print profile"},
        {cineon_print_transform_, "cineon print transform"}, {output_transform_, "output transform"}};
    std::vector<Slot> result;
    for (std::size_t i = 0; i < item_count(); ++i) {
        const auto kernel = kernel_at(i);
        std::string slot = "?";
        for (const auto& [member, label] : names)
            if (member && member == kernel)
                slot = label;
        result.push_back({slot, is_enabled(i)});
    }
    return result;
}

} // namespace lumivant::processor
