/*
 * Builds the widgets of the two raw decoder panels and moves values between them and the settings
 * records. Each constructor installs a layout, then adds its controls in display order, taking
 * slider ranges from a default-constructed record. The setValues methods copy a section into the
 * widgets, and the read methods copy widgets back into a section the caller passes in. The read
 * methods are split as the tool commits them: the tone record apart from the remaining fields.
 */
#include "ui/tools/RawSettingsPanels.h"

#include "ui/widgets/ComboBox.h"
#include "ui/widgets/NamedComboBox.h"
#include "ui/widgets/SliderTextInput.h"

#include <QVBoxLayout>

namespace lumivant {

namespace {
constexpr int kPanelSpacing = 10;

// The layout installs itself on the panel, so this must run before the add helpers, which reach it
// through panel.layout().
QVBoxLayout* panelLayout(QWidget& panel) {
    auto* layout = new QVBoxLayout(&panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kPanelSpacing);
    return layout;
}

// Range and default from the default section's record; the default is also the zero offset.
SliderTextInput* addSlider(QWidget& panel, const QString& caption, const states::RangedValue& defaults) {
    auto* slider = new SliderTextInput(caption);
    slider->setup(defaults.min, defaults.max, defaults.value, defaults.value);
    slider->setValue(defaults.value);
    // Adding to the layout also makes the panel the slider's parent, so the returned pointer is
    // not an owning one.
    panel.layout()->addWidget(slider);
    return slider;
}

// Index 0 stores "camera", index 1 "auto"; the items carry no data.
NamedComboBox* addWhiteBalance(QWidget& panel) {
    auto* combo = new NamedComboBox(QStringLiteral("White Balance"));
    combo->comboBox()->addItem(QStringLiteral("Camera"));
    combo->comboBox()->addItem(QStringLiteral("Auto"));
    panel.layout()->addWidget(combo);
    return combo;
}

// Any text other than "camera" shows as "Auto".
void showWhiteBalance(NamedComboBox& combo, const std::string& whiteBalance) {
    combo.comboBox()->setCurrentIndex(whiteBalance == raw_white_balance::camera ? 0 : 1);
}
std::string chosenWhiteBalance(const NamedComboBox& combo) {
    // Any index but 0 counts as automatic, including the -1 of a combo without a selection.
    return combo.comboBox()->currentIndex() != 0 ? raw_white_balance::automatic : raw_white_balance::camera;
}
} // namespace

void ToneSliders::build(QWidget& panel) {
    const ToneSettings defaults;
    exposureSlider = addSlider(panel, QStringLiteral("Exposure"), defaults.exposure);
    contrastSlider = addSlider(panel, QStringLiteral("Contrast"), defaults.contrast);
    shadowsSlider = addSlider(panel, QStringLiteral("Shadows"), defaults.shadows);
    highlightsSlider = addSlider(panel, QStringLiteral("Highlights"), defaults.highlights);
}

// Only the numbers are passed on; the sliders keep the ranges given at build time, whatever limits
// the section carries.
void ToneSliders::setValues(const ToneSettings& tone) const {
    exposureSlider->setValue(tone.exposure.value);
    contrastSlider->setValue(tone.contrast.value);
    shadowsSlider->setValue(tone.shadows.value);
    highlightsSlider->setValue(tone.highlights.value);
}

// Writes the value members alone, so the minimum and maximum already in the record survive.
void ToneSliders::read(ToneSettings& tone) const {
    tone.exposure.value = exposureSlider->value();
    tone.contrast.value = contrastSlider->value();
    tone.shadows.value = shadowsSlider->value();
    tone.highlights.value = highlightsSlider->value();
}

AppleRawPanel::AppleRawPanel(QWidget* parent) : QWidget(parent) {
    panelLayout(*this);
    whiteBalanceCombo = addWhiteBalance(*this);
    tone.build(*this);
}

void AppleRawPanel::setValues(const AppleRawSettings& raw) {
    showWhiteBalance(*whiteBalanceCombo, raw.white_balance);
    tone.setValues(raw.tone);
}

// The tone in the section is left as it was; it is read through the tone member.
void AppleRawPanel::readWhiteBalance(AppleRawSettings& raw) const { raw.white_balance = chosenWhiteBalance(*whiteBalanceCombo); }

// The white balance stands third, after the decoder's own gain controls.
LumRawPanel::LumRawPanel(QWidget* parent) : QWidget(parent) {
    panelLayout(*this);
    const LumRawSettings defaults;
    preGainSlider = addSlider(*this, QStringLiteral("Pre-Gain"), defaults.gain);
    preserveHighlightsSlider = addSlider(*this, QStringLiteral("Preserve Highlights"), defaults.gain_preserve_hl);
    whiteBalanceCombo = addWhiteBalance(*this);
    tone.build(*this);
}

void LumRawPanel::setValues(const LumRawSettings& raw) {
    showWhiteBalance(*whiteBalanceCombo, raw.white_balance);
    preGainSlider->setValue(raw.gain.value);
    preserveHighlightsSlider->setValue(raw.gain_preserve_hl.value);
    tone.setValues(raw.tone);
}

// Fills every control of the panel except the tone sliders, so the section's tone stays as the
// caller holds it.
void LumRawPanel::readRaw(LumRawSettings& raw) const {
    raw.white_balance = chosenWhiteBalance(*whiteBalanceCombo);
    raw.gain.value = preGainSlider->value();
    raw.gain_preserve_hl.value = preserveHighlightsSlider->value();
}

} // namespace lumivant
