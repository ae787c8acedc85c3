/*
 * Describes the vignette's sliders and leaves showing, reading and committing them to the base
 * class. Each slider is tied to a field of the vignette section by a member pointer or an
 * accessor. Slider actions and the reset both end in the base class's commit through the session.
 */
#include "ui/tools/VignetteTool.h"

namespace lumivant {

namespace {
const states::Vignette& vignetteOf(const State& state) { return state.vignette_options; }

// The centre is given in frame coordinates, whatever range a stored section carries.
constexpr float kPositionMin = -1.0f;
// With these limits 0 lies midway between the two ends on each axis.
constexpr float kPositionMax = 1.0f;
} // namespace

VignetteTool::VignetteTool(StylingCode styling)
    : AdjustmentTool(styling, QStringLiteral("Vignette"), &vignetteOf, &EditorSession::setVignette) {}

std::string VignetteTool::toolName() const { return "Vignette Tool"; }

void VignetteTool::addContents() {
    using states::Vignette;
    addSlider(QStringLiteral("Exposure"), &Vignette::exposure);
    // Size and feather sit inside the nested gradient record, which a pointer to a member of
    // Vignette cannot reach. The accessor must return a reference, because a copy would lose the
    // slider's writes.
    addRecordSlider(QStringLiteral("Size"), [](Vignette& v) -> auto& { return v.gradient.size; });
    addRecordSlider(QStringLiteral("Feather"), [](Vignette& v) -> auto& { return v.gradient.feather; });
    addSlider(QStringLiteral("Aspect Ratio"), &Vignette::ratio);
    addFixedRangeSlider(
        QStringLiteral("Position X"), [](Vignette& v) -> float& { return v.position.coord.x; }, kPositionMin,
        kPositionMax);
    addFixedRangeSlider(
        QStringLiteral("Position Y"), [](Vignette& v) -> float& { return v.position.coord.y; }, kPositionMin,
        kPositionMax);
    connectHeader();
}

void VignetteTool::setupControls() {
    AdjustmentTool::setupControls();
    // Body and switch take the same default flag, so they agree before an image is shown.
    const bool enabled = defaultSection().enabled;
    setToolEnabled(enabled);
    header()->onOffSwitch->setChecked(enabled);
}

void VignetteTool::handleValueAction(bool, bool) { applyControls(); }

// Only the sliders' fields: the switch, the mask view and the opacity stay.
void VignetteTool::handleReset() { resetSliderFieldsAndCommit(); }

} // namespace lumivant
