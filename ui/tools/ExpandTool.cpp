/*
 * Offers the expand stage's sliders and colour mode as controls over section_, the base tool's
 * working copy. Slider changes go through the base's applyControls, while a chosen mode is written
 * into section_ here and committed at once. In the other direction refreshControls selects the
 * item for the stored mode, then leaves the rest to the base.
 */
#include "ui/tools/ExpandTool.h"

#include "ui/widgets/ComboBox.h"
#include "ui/widgets/NamedComboBox.h"

#include <array>

namespace lumivant {

namespace {
const states::Expand& expandOf(const State& state) { return state.expand; }

// The combo's items and the value each stores in value.mode, by position.
const std::array<const char*, 2> kColorModeNames = {"Normal", "Luma"};
constexpr std::array<std::int32_t, 2> kColorModeValues = {0, 1};
constexpr int kSpacingBeforeMode = 12;
} // namespace

ExpandTool::ExpandTool(StylingCode styling)
    : AdjustmentTool(styling, QStringLiteral("Expand"), &expandOf, &EditorSession::setExpand) {}

std::string ExpandTool::toolName() const { return "Expand Tool"; }

void ExpandTool::addContents() {
    using states::Expand;
    colorMode_ = new NamedComboBox(QStringLiteral("Color Mode"));
    for (const char* name : kColorModeNames) colorMode_->comboBox()->addItem(QString::fromLatin1(name));
    // activated fires for the user's choice, not for setCurrentIndex, so refreshControls can
    // select an item without causing a commit.
    connect(colorMode_->comboBox(), SIGNAL(activated(int)), this, SLOT(handleColorModeChange(int)));
    addSlider(QStringLiteral("Black Point"), &Expand::blacks, 0.0f);
    addSlider(QStringLiteral("White Point"), &Expand::whites, 100.0f);
    addSpacing(kSpacingBeforeMode);
    bodyLayout()->addWidget(colorMode_);
    connectHeader();
}

void ExpandTool::refreshControls() {
    // An unknown stored mode keeps the item shown before (and stays in the section).
    const auto found = std::find(kColorModeValues.begin(), kColorModeValues.end(), section_.value.mode);
    if (found != kColorModeValues.end()) {
        colorMode_->comboBox()->setCurrentIndex(static_cast<int>(found - kColorModeValues.begin()));
    }
    AdjustmentTool::refreshControls();
}

void ExpandTool::handleValueAction(bool, bool) { applyControls(); }

void ExpandTool::handleColorModeChange(int i) {
    if (i < 0 || i >= static_cast<int>(kColorModeValues.size())) return;
    section_.value.mode = kColorModeValues[static_cast<std::size_t>(i)];
    // Choosing a mode also sets impact to 1, even when the chosen item is the one already shown.
    section_.value.impact = 1.0f;
    commit();
}

void ExpandTool::handleReset() {
    section_ = defaultSection();
    commitAndRefresh();
}

} // namespace lumivant
