/*
 * Edits the bloom section of the current image, either through a named profile or by hand with the
 * sliders, the mask box and the header switch. A published edit is copied into section_ and shown
 * by refreshControls; a user action goes the other way, from readControls into section_ and on to
 * setBloom. Because the tool skips its own commits, a handler that replaces section_ must refresh
 * the controls itself.
 */
#include "ui/tools/BloomTool.h"

namespace lumivant {

namespace {
const states::Bloom& bloomOf(const State& state) { return state.bloom_options; }
} // namespace

BloomTool::BloomTool(StylingCode styling)
    : AdjustmentTool(styling, QStringLiteral("Bloom"), &bloomOf, &EditorSession::setBloom) {}

std::string BloomTool::toolName() const { return "Bloom Tool"; }

void BloomTool::addContents() {
    using states::Bloom;
    bodyLayout()->addWidget(profiles_.createCombo());
    connect(profiles_.combo(), SIGNAL(activated(int)), this, SLOT(handleProfileChanged(int)));
    maskMode_ = newMaskModeBox();
    bodyLayout()->addWidget(maskMode_);
    profiles_.addHideable(maskMode_);
    connect(maskMode_, SIGNAL(clicked()), this, SLOT(handleValueAction()));
    // The highlight threshold keeps its value under another name than the other records.
    const states::BloomThresholds thresholds = defaultSection().bloom.thresholds;
    // The braced list is evaluated left to right, so the sliders appear in the body in the order
    // written here; each is also registered as hideable, like the mask box.
    for (QWidget* slider : {
             addFixedRangeSlider(
                 QStringLiteral("Highlights"), [](Bloom& b) -> float& { return b.bloom.thresholds.upper_value; },
                 thresholds.min, thresholds.max),
             addSlider(QStringLiteral("Source Limiter"), &Bloom::falloff),
             addRecordSlider(QStringLiteral("Details"), [](Bloom& b) -> auto& { return b.edges_mask.details_radius; }),
             addRecordSlider(QStringLiteral("Diffusion"), [](Bloom& b) -> auto& { return b.bloom.diffusion_amount; }),
             addRecordSlider(QStringLiteral("Amplify"), [](Bloom& b) -> auto& { return b.bloom.brightness_amplify; }),
             addSlider(QStringLiteral("Save Lights"), &Bloom::lights_mask_level),
             addSlider(QStringLiteral("Saturation"), &Bloom::saturation),
             addSlider(QStringLiteral("Impact"), &Bloom::impact),
         })
        profiles_.addHideable(slider);
    connectHeader();
}

// Stores nothing back, unlike the grain and halation tools.
void BloomTool::refreshControls() {
    AdjustmentTool::refreshControls();
    maskMode_->setChecked(section_.mask_view.mode);
    profiles_.match(section_);
    profiles_.updateVisibility();
}

void BloomTool::readControls() {
    // The base read goes first because it takes the switch into section_.enabled, which
    // setToolEnabled then uses to dim the body.
    AdjustmentTool::readControls();
    section_.mask_view.mode = maskMode_->isChecked();
    setToolEnabled(section_.enabled);
}

// The read shows the switch's state before the commit.
void BloomTool::handleValueAction(bool, bool) { readAndCommit(); }

void BloomTool::handleProfileChanged(int index) {
    chooseProfile(profiles_, index);
}

// The default profile (leaving "Custom"), else the whole default section, which switches bloom off.
void BloomTool::handleReset() {
    if (auto profile = profiles_.defaultProfile()) {
        section_ = *profile;
        // Cleared before refreshAndCommit, whose refresh runs the profile match and updates the
        // visibility.
        profiles_.setCustom(false);
    } else {
        section_ = defaultSection();
    }
    refreshAndCommit();
}

} // namespace lumivant
