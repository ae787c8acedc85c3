#pragma once
// The gate layer of one overscan render: the current take of the gate frame and two perforation
// strips from the gate cache, composed in one pass with the perforation mask beside them.
#include "state/Overscan.h"

#include <memory>

namespace lumivant {

struct OverscanBundleDefinition;
class TextureHolder;

class OverscanAssembler {
public:
    struct GateLayer {
        std::shared_ptr<TextureHolder> frame; // gate sides and strips, straight alpha
        std::shared_ptr<TextureHolder> mask;  // 1 where film is, 0 in the perforation holes
    };

    // `framed` gives the size and queue of the picture the layer is made for.
    // With wait_until_completed the assembling launch is waited for (timed launches).
    OverscanAssembler(std::shared_ptr<TextureHolder> framed, std::shared_ptr<const OverscanBundleDefinition> definition,
                      states::Overscan overscan, bool wait_until_completed = false);

    // Empty when the cache has no take or no strips for the settings.
    std::shared_ptr<GateLayer> assemble();

private:
    std::shared_ptr<TextureHolder> frame_;
    std::shared_ptr<const OverscanBundleDefinition> definition_;
    states::Overscan overscan_;
    bool wait_;
};

} // namespace lumivant
