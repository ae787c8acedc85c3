/*
 * Edits the image's halation section through a profile combo, a mask view box and nine sliders.
 * The base class moves the slider values between the controls and section_, and the overrides of
 * readControls and refreshControls add the mask box, which is no slider. A refresh ends by
 * matching section_ against the named profiles, storing it and updating which controls are
 * visible.
 */
#include "ui/tools/HalationTool.h"

namespace lumivant {

namespace {
const states::Halation& halationOf(const State& state) { return state.halation_options; }

constexpr int kProfileComboWidth = 200;
} // namespace

HalationTool::HalationTool(StylingCode styling)
    : AdjustmentTool(styling, QStringLiteral("Halation"), &halationOf, &EditorSession::setHalation) {}

std::string HalationTool::toolName() const { return "Halation Tool"; }

void HalationTool::addContents() {
    using states::Halation;
    ComboBox* combo = profiles_.createCombo();
    combo->setFixedWidth(kProfileComboWidth);
    bodyLayout()->addWidget(combo);
    connect(combo, SIGNAL(activated(int)), this, SLOT(handleProfileChanged(int)));
    maskMode_ = newMaskModeBox();
    bodyLayout()->addWidget(maskMode_);
    profiles_.addHideable(maskMode_);
    // Qt emits clicked for the user's action but not for setChecked, so a refresh can set the box
    // without starting another commit.
    connect(maskMode_, SIGNAL(clicked()), this, SLOT(handleValueAction()));
    for (QWidget* slider : {
             // A pointer to member can name only a direct field, and these two records lie inside
             // exposure, so lambdas reach them. The auto& return type keeps the result a reference
             // into the section; plain auto would hand out a copy.
             addRecordSlider(QStringLiteral("Source Limiter"), [](Halation& h) -> auto& { return h.exposure.low; }),
             addRecordSlider(QStringLiteral("Background Gain"), [](Halation& h) -> auto& { return h.exposure.high; }),
             addSlider(QStringLiteral("Smoothness"), &Halation::smoothness),
             addSlider(QStringLiteral("Local Diffusion"), &Halation::local_diffusion),
             addSlider(QStringLiteral("Global Diffusion"), &Halation::global_diffusion),
             addSlider(QStringLiteral("Amplify"), &Halation::power),
             addSlider(QStringLiteral("Hue"), &Halation::hue, 50.0f),
             addSlider(QStringLiteral("Blue Comp."), &Halation::blue_compensation),
             addSlider(QStringLiteral("Impact"), &Halation::opacity),
         })
        profiles_.addHideable(slider);
    connectHeader();
}

void HalationTool::refreshControls() {
    AdjustmentTool::refreshControls();
    maskMode_->setChecked(section_.mask_view.mode);
    // The order matters: the visibility update comes last so that it rests on the new match.
    profiles_.match(section_);
    store();
    profiles_.updateVisibility();
}

void HalationTool::readControls() {
    AdjustmentTool::readControls();
    // The mask view is part of the section, so toggling it is committed like any slider value.
    section_.mask_view.mode = maskMode_->isChecked();
}

void HalationTool::handleValueAction(bool, bool) { applyControls(); }

void HalationTool::handleProfileChanged(int index) {
    chooseProfile(profiles_, index);
}

// The default profile, else the sliders' values and the mask view; the switch stays.
void HalationTool::handleReset() {
    if (auto profile = profiles_.defaultProfile()) {
        section_ = *profile;
        store();
    } else {
        resetSliderFields();
        // The mask view has no slider, so resetSliderFields does not cover it.
        section_.mask_view.mode = defaultSection().mask_view.mode;
    }
    commitAndRefresh();
}

} // namespace lumivant
