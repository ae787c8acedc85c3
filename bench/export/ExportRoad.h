#pragma once
// One export from an image file to a JPEG through the film pipeline, stage by stage.
#include "StageReport.h"
#include "state/State.h"

#include <string>

namespace lumivant::export_timing {

class ExportRoad {
public:
    // `prefer16bit` asks the loaders for 16-bit samples (the user's processing preference).
    ExportRoad(const void* queue, State look, std::string input, std::string output, bool prefer16bit);

    // Load and decode, to working space, upload, film, download, encode and write, each timed to
    // its completion. Throws ExportFailure: kBadInput when the input cannot be decoded or
    // converted, kNoFilmRender for a GPU error or a film stage without its profile, kOutputFailed
    // when the JPEG cannot be written.
    StageList run();

    // The stages of the film's base and post chains that ran (were enabled) in the last run:
    // "base: a, b; post: c".
    const std::string& chain() const { return chain_; }

private:
    const void* queue_;
    State look_;
    std::string input_;
    std::string output_;
    bool prefer16bit_;
    std::string chain_;
};

} // namespace lumivant::export_timing
