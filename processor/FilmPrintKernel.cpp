#include "processor/FilmPrintKernel.h"

#include "gpu/CLut.h"
#include "gpu/MemoryPool.h"
#include "gpu/QueueContext.h"
#include "gpu/TextureStorage.h"
#include "processor/SafeParameters.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

namespace lumivant {

namespace {

// The print exposure tables hold whole stops from -3 to +3 only.
float print_exposure(const states::Print& print) { return value_within(print.exposure, -3.0f, 3.0f, 0.0f); }

// The contrast curve raises to 1 / density: a density that is not a positive number takes the default.
float print_density(const states::Print& print) {
    const float density = print.print_density;
    return std::isfinite(density) && density > 0.0f ? density : states::Print{}.print_density;
}

float tonal_contrast(const states::Print& print) {
    return mapped_within(print.tonal_contrast, states::Print{}.tonal_contrast);
}

float color_density(const states::Print& print) {
    return mapped_within(print.color_density, states::Print{}.color_density);
}

TextureDesc cube_desc(std::uint64_t size, const char* label) {
    TextureDesc desc;
    desc.width = desc.height = desc.depth = size;
    desc.type = TextureDesc::i3D;
    desc.pixel_format = clut_3d_default_pixel_format;
    desc.label = label;
    return desc;
}

// The identity cube is the same for every print stage: made once per context and texture storage
// (a texture binds to the kernels of every queue of its context), kept for the process (never
// released after the driver). It is finished before it is handed out, so a stage on another queue
// never reads it half written. One per queue held a cube for each of a device's sixteen queues.
std::shared_ptr<TextureHolder> identity_cube(const void* queue) {
    static auto* mutex = new std::mutex();
    static auto* cubes = new std::map<std::pair<const void*, TextureStorage>, std::shared_ptr<CLut3DIdentity>>();
    std::lock_guard lock(*mutex);
    // The cube's memory holds its context, so no later context takes the same address.
    auto& cube = (*cubes)[{queue_context(queue), texture_storage(queue)}];
    if (!cube)
        cube = std::make_shared<CLut3DIdentity>(
            queue, CLut::Options{impl::FilmPrintKernelProfile::lut_size, clut_3d_default_pixel_format},
            /*wait_until_completed=*/true);
    return cube->get_texture();
}

} // namespace

namespace impl {

FilmPrintKernelProfile::FilmPrintKernelProfile(const void* command_queue, const State& state, bool wait_until_completed,
                                               const std::string& library_path)
    : lumivant::Kernel(command_queue, "kernel_film_print_lut", nullptr, nullptr, wait_until_completed, library_path),
      print_(state.print_options), identity_(identity_cube(command_queue)),
      print_lut_(MemoryPool::instance().texture(command_queue, cube_desc(lut_size, "print LUT"))) {}

FilmPrintKernelProfile::~FilmPrintKernelProfile() = default;

void FilmPrintKernelProfile::process(const std::shared_ptr<TextureHolder>&, const std::shared_ptr<TextureHolder>&) {
    process();
}

void FilmPrintKernelProfile::process() {
    set_source(identity_);
    set_destination(print_lut_);
    lumivant::Kernel::process();
}

void FilmPrintKernelProfile::setup(CommandEncoder& encoder) {
    encoder.bind(print_exposure(print_), print_.print_film_emulation, tonal_contrast(print_), print_density(print_),
                 color_density(print_), print_.print_model);
}

} // namespace impl

FilmPrintKernel::FilmPrintKernel(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                                 std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                                 const std::string& library_path)
    : Kernel(command_queue, "kernel_film_print", std::move(source), std::move(destination), wait_until_completed,
             library_path),
      print_(state.print_options), profile_(std::make_shared<impl::FilmPrintKernelProfile>(
                                       command_queue, state, wait_until_completed, library_path)) {}

FilmPrintKernel::~FilmPrintKernel() = default;

void FilmPrintKernel::update(const State& state) {
    print_ = state.print_options;
    profile_->set_state(state);
    lut_pending_ = true;
}

float FilmPrintKernel::get_opacity() const {
    if (print_.print_film_emulation) return 1.0f;
    const float strength =
        std::abs(print_exposure(print_) / 3.0f) + std::abs(tonal_contrast(print_)) + std::abs(color_density(print_));
    return std::min(std::log(500.0f * strength + 1.0f), 1.0f);
}

void FilmPrintKernel::prepare_lut() {
    // A new Film is made for every render: evaluating the LUT at the run rather than at update
    // evaluates it once per render, and not at all while the stage leaves the image as it is.
    if (lut_pending_ && get_opacity() > 0.0f) {
        profile_->process();
        lut_pending_ = false;
    }
}

void FilmPrintKernel::process() {
    prepare_lut();
    Kernel::process();
}

void FilmPrintKernel::setup(CommandEncoder& encoder) { encoder.bind(profile_->get_print_lut(), get_opacity()); }

void FilmPrintKernel::bind_settings(CommandEncoder& encoder) const {
    profile_->setup(encoder);
    encoder.bind(get_opacity());
}

} // namespace lumivant
