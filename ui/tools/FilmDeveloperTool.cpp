/*
 * Binds four sliders to the image's developer record: AdjustmentTool is handed an accessor that
 * reads the record from the state and the session setter that takes it back. Value actions end in
 * applyControls, and a reset ends in resetSliderFieldsAndCommit.
 */
#include "ui/tools/FilmDeveloperTool.h"

namespace lumivant {

namespace {
const states::Developer& developerOf(const State& state) { return state.input.developer; }
} // namespace

FilmDeveloperTool::FilmDeveloperTool(StylingCode styling)
    : AdjustmentTool(styling, QStringLiteral("Film Developer"), &developerOf, &EditorSession::setDeveloper) {}

std::string FilmDeveloperTool::toolName() const { return "Film Developer Tool"; }

void FilmDeveloperTool::addContents() {
    using states::Developer;
    addSlider(QStringLiteral("Contrast Boost"), &Developer::contrast);
    addSlider(QStringLiteral("Gamma Correction"), &Developer::midtone_point);
    // Neutral at its maximum.
    addSlider(QStringLiteral("Color Separation"), &Developer::color_contrast, 100.0f);
    addSlider(QStringLiteral("Color Boost"), &Developer::color_boost);
    connectHeader();
}

// Both flags are ignored, so an action reported as no real change is applied too.
void FilmDeveloperTool::handleValueAction(bool, bool) { applyControls(); }

void FilmDeveloperTool::handleReset() {
    resetSliderFieldsAndCommit();
}

} // namespace lumivant
