/*
 * Edits the image's grain section through a profile combo, seven sliders and two plain combos,
 * with section_ as the shared working copy. readControls carries the controls into section_ and
 * refreshControls carries it back, then matches it against the named profiles before the
 * visibility of the controls is updated. addContents has to run before setupControls, because it
 * creates the combos that setupControls fills.
 */
#include "ui/tools/FilmGrainTool.h"

#include "ui/widgets/NamedComboBox.h"

#include <array>

namespace lumivant {

namespace {
const states::Grain& grainOf(const State& state) { return state.grain_options; }

constexpr int kGrainSpacing = 12;
// The position of a name is the value stored in resolution_type: 0 for Negative, 1 for Positive.
// Reordering the names would change the meaning of stored sections.
constexpr std::array<const char*, 2> kFilmTypeNames = {"Negative", "Positive"};
// Positions are stored values here too, in the section's type field.
constexpr std::array<const char*, 2> kModeNames = {"Analogue", "Noise"};

// A stored value without an item shows no item, so that it survives until an item is chosen.
void showIndex(NamedComboBox& combo, std::int32_t stored) {
    ComboBox& box = *combo.comboBox();
    // With two items, a stored 1 selects the second one, while 2 or -1 gives index -1, which
    // deselects.
    box.setCurrentIndex(stored >= 0 && stored < box.count() ? stored : -1);
}
void readIndex(const NamedComboBox& combo, std::int32_t& stored) {
    const int shown = combo.comboBox()->currentIndex();
    // An empty selection writes nothing: a stored 5, shown as -1, is still 5 after the read.
    if (shown >= 0) stored = shown;
}
void fillNames(NamedComboBox& combo, const std::array<const char*, 2>& names) {
    ComboBox& box = *combo.comboBox();
    // Clearing first keeps a repeated setup from doubling the items.
    box.clear();
    for (const char* name : names) box.addItem(QString::fromLatin1(name));
    box.setCurrentIndex(0);
}
} // namespace

FilmGrainTool::FilmGrainTool(StylingCode styling)
    : AdjustmentTool(styling, QStringLiteral("Film Grain"), &grainOf, &EditorSession::setGrain) {}

std::string FilmGrainTool::toolName() const { return "Film Grain Tool"; }

void FilmGrainTool::addContents() {
    using states::Grain;
    bodyLayout()->addWidget(profiles_.createCombo());
    connect(profiles_.combo(), SIGNAL(activated(int)), this, SLOT(handleProfileChanged(int)));
    addSpacing(kGrainSpacing);
    // The resolution record runs downwards (its min is above its max); the slider runs upwards.
    const states::RangedValue resolution = defaultSection().resolution_factor;
    // Calls in a braced list run from left to right, so the sliders are created in the order
    // written here. Each returned widget is then registered with profiles_ as one it may hide.
    for (QWidget* slider : {
             addSlider(QStringLiteral("Size"), &Grain::scale, 1.0f),
             addSlider(QStringLiteral("Amount"), &Grain::amount),
             addFixedRangeSlider(
                 QStringLiteral("Resolution"), [](Grain& g) -> float& { return g.resolution_factor.value; },
                 resolution.max, resolution.min),
             addSlider(QStringLiteral("Shadows"), &Grain::shadows),
             addSlider(QStringLiteral("Midtones"), &Grain::midtones),
             addSlider(QStringLiteral("Highlights"), &Grain::highlights),
             addSlider(QStringLiteral("Color"), &Grain::color),
         })
        profiles_.addHideable(slider);
    addSpacing(kGrainSpacing);
    filmType_ = new NamedComboBox(QStringLiteral("Film Type"));
    mode_ = new NamedComboBox(QStringLiteral("Mode"));
    for (NamedComboBox* combo : {filmType_, mode_}) {
        bodyLayout()->addWidget(combo);
        profiles_.addHideable(combo);
        connect(combo->comboBox(), SIGNAL(activated(int)), this, SLOT(handleValueAction()));
    }
    connectHeader();
}

void FilmGrainTool::setupControls() {
    AdjustmentTool::setupControls();
    fillNames(*filmType_, kFilmTypeNames);
    fillNames(*mode_, kModeNames);
    // The body and the header's switch take the same default, so that they start out in agreement.
    const bool enabled = defaultSection().enabled;
    setToolEnabled(enabled);
    header()->onOffSwitch->setChecked(enabled);
}

void FilmGrainTool::refreshControls() {
    AdjustmentTool::refreshControls();
    showIndex(*filmType_, section_.resolution_type);
    showIndex(*mode_, section_.type);
    // The match comes before updateVisibility so that the visible controls follow the section just
    // shown and not the previous one.
    profiles_.match(section_);
    store();
    profiles_.updateVisibility();
}

void FilmGrainTool::readControls() {
    AdjustmentTool::readControls();
    readIndex(*filmType_, section_.resolution_type);
    readIndex(*mode_, section_.type);
}

void FilmGrainTool::handleValueAction(bool, bool) { applyControlsThenStore(); }

void FilmGrainTool::handleProfileChanged(int index) {
    chooseProfile(profiles_, index);
}

// The default profile, else only the sliders' values; the switch and both combos stay.
void FilmGrainTool::handleReset() {
    if (auto profile = profiles_.defaultProfile()) {
        section_ = *profile;
        store();
    } else {
        resetSliderFields();
    }
    // Both branches change section_ while the controls still show the old values, so the commit
    // goes together with a refresh.
    commitAndRefresh();
}

} // namespace lumivant
