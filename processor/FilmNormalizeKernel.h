#pragma once
// The film normalize stage: the image re-encoded between the Rec.709 and sRGB transfer curves for
// a film profile whose LUTs expect the other curve. The film chain re-encodes Rec.709 to sRGB.
#include "gpu/Kernel.h"

namespace lumivant {

class FilmNormalizeKernel : public Kernel {
public:
    // direction false: Rec.709 to sRGB; true: sRGB to Rec.709.
    FilmNormalizeKernel(const void* command_queue, std::shared_ptr<TextureHolder> source,
                        std::shared_ptr<TextureHolder> destination, bool direction, bool wait_until_completed = false,
                        const std::string& library_path = {});

    void setup(CommandEncoder& encoder) override;

private:
    bool direction_;
};

} // namespace lumivant
