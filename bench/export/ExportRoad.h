#pragma once
// One export from an image file to a JPEG through the film pipeline, stage by stage.
#include "StageReport.h"
#include "state/State.h"

#include <opencv2/core/mat.hpp>

#include <memory>
#include <string>
#include <vector>

namespace lumivant {
class TextureHolder;
}

namespace lumivant::export_timing {

class EarlyLoad;

class ExportRoad {
public:
    // `prefer16bit` asks the loaders for 16-bit samples (the user's processing preference).
    // `hostBorders` takes the earlier road for comparison: the float conversion on the host, the
    // textures over host float images, and the 8-bit conversion on the host; otherwise the first
    // kernel reads the decoded pixels and the last writes the encoder's 8-bit pixels.
    ExportRoad(const void* queue, State look, std::string input, std::string output, bool prefer16bit,
               bool hostBorders = false, bool kernelTimes = false);

    // Load and decode (or take the load `early` began), to working space, upload, film, download,
    // encode and write, each timed to its completion. Throws ExportFailure: kBadInput when the input
    // cannot be decoded or converted, kNoFilmRender for a GPU error, memory refused for the image or a
    // film stage without its profile, kOutputFailed when the JPEG cannot be written.
    StageList run(EarlyLoad* early = nullptr);

    // The stages of the film's base and post chains that ran (were enabled) in the last run:
    // "base: a, b; post: c".
    const std::string& chain() const { return chain_; }

    // With `kernelTimes`, the film's kernels of the last run, each launch waited for: "kernel <name>
    // <ms> (<launches>)" in the order of their first launch, summed per kernel name.
    const std::vector<std::string>& kernelLines() const { return kernel_lines_; }

private:
    // The stages after the load, each road's own.
    void runWithDeviceBorders(StageList& stages, cv::Mat& bgr, const std::string& profile);
    void runWithHostBorders(StageList& stages, cv::Mat& bgr, const std::string& profile);
    // The film from `source` into `filmed` (a pooled texture of its size unless given, the source
    // itself for a film in place); its note.
    std::string film(const std::shared_ptr<TextureHolder>& source, std::shared_ptr<TextureHolder>& filmed);
    void encode(StageList& stages, const cv::Mat& result);

    const void* queue_;
    State look_;
    std::string input_;
    std::string output_;
    bool prefer16bit_;
    bool hostBorders_;
    bool kernelTimes_;
    std::string chain_;
    std::vector<std::string> kernel_lines_;
};

} // namespace lumivant::export_timing
