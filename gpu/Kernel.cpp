/*
 * Launches a Function over a source and a destination texture, either of which may be unset.
 * process() gives execute() a callback that runs bind(), which binds the textures, lets setup()
 * add the other arguments and answers with the launch size. The textures stay set between runs
 * until a setter replaces them.
 */
#include "gpu/Kernel.h"

#include <stdexcept>

namespace lumivant {

namespace impl {
class Kernel {
public:
    std::shared_ptr<TextureHolder> source;
    std::shared_ptr<TextureHolder> destination;
    // bind() does not hand this to the encoder: a subclass whose kernel takes it binds it in
    // setup().
    std::shared_ptr<ViewPortHolder> viewport;
};
} // namespace impl

Kernel::Kernel(const void* command_queue, const std::string& kernel_name, std::shared_ptr<TextureHolder> source,
               std::shared_ptr<TextureHolder> destination, bool wait_until_completed, const std::string& library_path)
    : Function(command_queue, kernel_name, wait_until_completed, library_path), kernel_(std::make_shared<impl::Kernel>()) {
    kernel_->source = std::move(source);
    kernel_->destination = std::move(destination);
}

Kernel::~Kernel() = default;

// The textures replace the held ones for good: a later process() without arguments runs on them
// again.
void Kernel::process(const std::shared_ptr<TextureHolder>& source, const std::shared_ptr<TextureHolder>& destination) {
    set_source(source);
    set_destination(destination);
    process();
}

void Kernel::process() {
    execute([this](CommandEncoder& encoder) { return bind(encoder); });
}

CommandEncoder::Size Kernel::bind(CommandEncoder& encoder) {
    // An unset texture takes no index: without a source the destination comes first, and setup()'s
    // arguments start one earlier.
    if (kernel_->source) {
        encoder.bind(kernel_->source);
    }
    if (kernel_->destination) {
        encoder.bind(kernel_->destination);
    }
    setup(encoder);
    // The destination decides: a 6000x4000 source into a 1500x1000 destination launches 1500x1000
    // items.
    if (const auto& texture = kernel_->destination ? kernel_->destination : kernel_->source) {
        return {texture->get_width(), texture->get_height(), texture->get_depth()};
    }
    return get_encoder_size();
}

void Kernel::setup(CommandEncoder& encoder) {
    if (encoder_callback_) {
        encoder_callback_(encoder);
    }
}

const std::shared_ptr<TextureHolder>& Kernel::get_source() const {
    return kernel_->source;
}

const std::shared_ptr<TextureHolder>& Kernel::get_destination() const {
    return kernel_->destination;
}

void Kernel::set_source(const std::shared_ptr<TextureHolder>& source) {
    kernel_->source = source;
}

void Kernel::set_destination(const std::shared_ptr<TextureHolder>& destination) {
    kernel_->destination = destination;
}

const std::shared_ptr<ViewPortHolder>& Kernel::get_viewport() const {
    return kernel_->viewport;
}

CommandEncoder::Size Kernel::get_encoder_size() {
    throw std::runtime_error("get_encoder_size must be defined for kernel: " + get_name());
}

void Kernel::set_viewport(const std::shared_ptr<ViewPortHolder>& viewport) {
    kernel_->viewport = viewport;
}

void Kernel::set_encoder_callback(EncoderCallback callback) {
    encoder_callback_ = std::move(callback);
}

} // namespace lumivant
