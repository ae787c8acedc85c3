#pragma once
// The looks delivered with the program as branded presets: each starts from the product
// defaults and switches on the stages its look needs.
#include "state/State.h"

#include <string>
#include <vector>

namespace lumivant::tools {

struct BrandedLook {
    std::string fileName; // stem of the ".lvpreset" file
    std::string caption;
    std::string filmCaption;  // caption of the film profile, for installations whose ids differ
    std::string printCaption; // caption of the print medium
    State state;
};

std::vector<BrandedLook> brandedLooks();

} // namespace lumivant::tools
