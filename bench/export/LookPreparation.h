#pragma once
// The device prepared for the one look this program exports: where the driver compiles kernels at
// their first launch, the helpers compile the kernels of that look's export (session/FirstRenders.h,
// launchLookRenders), a fraction of the editor's first renders for most looks, and the record of
// them is the look's own. A device the editor has prepared is ready for it as it is. The helpers
// read the look from a private file, removed with this object. Before the device manager is made.
#include "state/State.h"

#include <filesystem>

namespace lumivant::export_timing {

class LookPreparation {
public:
    // Where the look's file cannot be written the device is prepared as the editor prepares it.
    explicit LookPreparation(const State& look);
    ~LookPreparation();
    LookPreparation(const LookPreparation&) = delete;
    LookPreparation& operator=(const LookPreparation&) = delete;

private:
    std::filesystem::path file_;
};

} // namespace lumivant::export_timing
