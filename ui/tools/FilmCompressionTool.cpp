/*
 * Puts four sliders over the film compression section and hands both their changes and the reset
 * to the base tool, adding no state of its own.
 */
#include "ui/tools/FilmCompressionTool.h"

namespace lumivant {

namespace {
const states::FilmCompression& compressionOf(const State& state) { return state.film_compression; }
} // namespace

FilmCompressionTool::FilmCompressionTool(StylingCode styling)
    : AdjustmentTool(styling, QStringLiteral("Film Compression"), &compressionOf, &EditorSession::setFilmCompression) {}

std::string FilmCompressionTool::toolName() const { return "Film Compression Tool"; }

void FilmCompressionTool::addContents() {
    using states::FilmCompression;
    // The last argument is the slider's zero offset, so Tonal Range and Color Density have theirs
    // at 50.
    addSlider(QStringLiteral("Impact"), &FilmCompression::impact, 0.0f);
    addSlider(QStringLiteral("White Point"), &FilmCompression::white_point, 100.0f);
    addSlider(QStringLiteral("Tonal Range"), &FilmCompression::range, 50.0f);
    addSlider(QStringLiteral("Color Density"), &FilmCompression::color_density, 50.0f);
    connectHeader();
}

void FilmCompressionTool::handleValueAction(bool, bool) { applyControls(); }

void FilmCompressionTool::handleReset() {
    resetSliderFieldsAndCommit();
}

} // namespace lumivant
