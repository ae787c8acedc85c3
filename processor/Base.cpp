#include "processor/Base.h"

#include "gpu/TransformTypes.h"
#include "processor/CameraProfileKernel.h"
#include "processor/ChainRules.h"
#include "processor/CineonPrintSpace.h"
#include "processor/FilmProfileKernel.h"

namespace lumivant::processor {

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

void Base::update(const State& state) {
    set_enabled(input_transform_, rules::input_transform(state));

    const bool camera = rules::camera_profile(state);
    if (camera_profile_ && camera)
        camera_profile_->update(state);
    set_enabled(camera_profile_, camera);

    if (film_profile_) {
        film_profile_->update(state);
        set_enabled(film_profile_, rules::film_profile(state));
    }
    if (print_profile_) {
        print_profile_->update(state);
        set_enabled(print_profile_, rules::print_profile(state));
    }
    set_enabled(cineon_print_transform_, rules::cineon_print_transform(state));
    set_enabled(output_transform_, rules::output_transform(state));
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
