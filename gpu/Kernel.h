#pragma once
// A Function with a source texture, a destination texture and an optional viewport holder.
// process() binds the source at index 0 and the destination after it, lets the subclass bind its
// own arguments in setup() (encoder.bind() continues after the textures: from index 2 when both
// are set), and launches over the destination's size (the source's when there is no destination).
#include "gpu/Function.h"
#include "gpu/TextureHolder.h"
#include "gpu/ViewPortHolder.h"

namespace lumivant {

namespace impl {
class Kernel;
}

class Kernel : public Function {
public:
    using EncoderCallback = std::function<CommandEncoder::Size(CommandEncoder&)>;

    Kernel(const void* command_queue, const std::string& kernel_name, std::shared_ptr<TextureHolder> source,
           std::shared_ptr<TextureHolder> destination, bool wait_until_completed, const std::string& library_path);
    ~Kernel() override;

    virtual void process(const std::shared_ptr<TextureHolder>& source, const std::shared_ptr<TextureHolder>& destination);
    virtual void process();
    // Binds the subclass's own arguments; the default calls the encoder callback, if any.
    virtual void setup(CommandEncoder& encoder);
    virtual const std::shared_ptr<TextureHolder>& get_source() const;
    virtual const std::shared_ptr<TextureHolder>& get_destination() const;
    virtual void set_source(const std::shared_ptr<TextureHolder>& source);
    virtual void set_destination(const std::shared_ptr<TextureHolder>& destination);
    virtual const std::shared_ptr<ViewPortHolder>& get_viewport() const;
    // The work size when no texture is set; throws unless a subclass overrides it.
    virtual CommandEncoder::Size get_encoder_size();

    void set_viewport(const std::shared_ptr<ViewPortHolder>& viewport);

protected:
    // Installs a callable that binds arguments from setup() (its result is ignored there).
    void set_encoder_callback(EncoderCallback callback);

private:
    CommandEncoder::Size bind(CommandEncoder& encoder);

    EncoderCallback encoder_callback_;
    std::shared_ptr<impl::Kernel> kernel_;
};

} // namespace lumivant
