#include "ui/tools/OutputTool.h"

namespace lumivant {

namespace {
const states::Output& outputOf(const State& state) { return state.output; }
} // namespace

OutputTool::OutputTool(StylingCode styling)
    : AdjustmentTool(styling, QStringLiteral("Output"), &outputOf, &EditorSession::setOutput) {}

std::string OutputTool::toolName() const { return "Output Tool"; }

void OutputTool::addContents() {
    // Its zero offset is its default: the bar shows how far the treatment is taken back.
    addSlider(QStringLiteral("Total impact"), &states::Output::opacity, std::nullopt);
    header()->onOffSwitch->hide();
    connectHeader();
    setToolEnabled(true);
}

void OutputTool::handleValueAction(bool, bool) { applyControls(); }

void OutputTool::handleReset() {
    resetSliderFieldsAndCommit();
}

} // namespace lumivant
