/*
 * Edits the film gate around the image. addContents fills the combos once: gates and shapes carry
 * ids as item data, while perforation mode and orientation use the item's position as the value.
 * Each combo's handler writes its one field of section_ and commits, whereas the sliders go
 * through applyControls. The lock takes another path and lives in the UI state store, outside the
 * section.
 */
#include "ui/tools/OverscanTool.h"

#include "app/UIStateStore.h"
#include "overscan/GateCatalogue.h"
#include "overscan/GateRepository.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/NamedComboBox.h"

#include <array>

namespace lumivant {

namespace {
const states::Overscan& overscanOf(const State& state) { return state.overscan; }

// Returns a reference into the store's own state, so assigning to the result changes the store
// directly.
bool& overscanLocked() { return UIStateStore::instance().state().editor.tools.overscanLocked; }

constexpr int kGateTypeWidth = 200;
constexpr int kOverscanSpacing = 12;
constexpr float kExposureMin = -2.0f;
constexpr float kExposureMax = 2.0f;
// The stored value of each item is its position.
constexpr std::array<const char*, 3> kPerforationModes = {"Negative", "Positive", "OFF"};
// Positions are stored values here as well, Vertical 0 and Horizontal 1, so new names belong at
// the end.
constexpr std::array<const char*, 2> kFilmOrientations = {"Vertical", "Horizontal"};

// The first item whose data is `id`; without one the combo keeps its item.
void showData(NamedComboBox& combo, const std::string& id) {
    ComboBox& box = *combo.comboBox();
    // Qt's findData gives -1 when no item carries the id.
    const int index = box.findData(QString::fromStdString(id));
    if (index >= 0) box.setCurrentIndex(index);
}
// A value without an item leaves the combo as it is.
void showPosition(NamedComboBox& combo, std::int32_t value) {
    ComboBox& box = *combo.comboBox();
    // With the three perforation modes, 0 to 2 select an item, while 3 or -1 changes nothing.
    if (value >= 0 && value < box.count()) box.setCurrentIndex(value);
}
// N is deduced from the array, so one helper serves the three modes and the two orientations.
template <std::size_t N> void fill(NamedComboBox& combo, const std::array<const char*, N>& texts) {
    for (const char* text : texts) combo.comboBox()->addItem(QString::fromLatin1(text));
}
// The id travels as item data: showData finds the item by it, and the change handlers read it
// back.
void addLayer(NamedComboBox& combo, const std::string& name, const std::string& id) {
    combo.comboBox()->addItem(QString::fromStdString(name), QString::fromStdString(id));
}
} // namespace

OverscanTool::OverscanTool(StylingCode styling)
    : AdjustmentTool(styling, QStringLiteral("Overscan"), &overscanOf, &EditorSession::setOverscan) {}

// A name of its own: collapsing this tool collapses no other.
std::string OverscanTool::toolName() const { return "Overscan Tool"; }

// The repository is only read: render threads use it without a lock.
void OverscanTool::addContents() {
    using states::Overscan;
    gateType_ = new NamedComboBox(QStringLiteral("Gate Type"));
    gateShape_ = new NamedComboBox(QStringLiteral("Gate Shape"));
    perforationMode_ = new NamedComboBox(QStringLiteral("Perforation Mode"));
    filmOrientation_ = new NamedComboBox(QStringLiteral("Film Orientation"));
    gateType_->setFixedWidth(kGateTypeWidth);

    const GateRepository& gates = gate_repository();
    // Keys are resolved one by one, and a key that find does not resolve adds no item.
    for (const std::uint64_t key : gates->filter({})) {
        if (const auto gate = gates->find(key)) addLayer(*gateType_, gate->name, gate->id);
    }
    // The shapes come from the default gate alone. If it is not found, the shape combo stays
    // empty, and showData then has nothing to select.
    if (const auto gate = gates->find(impl::gate_repo_impl::default_gate_key())) {
        for (const OverscanLayerDefinition& shape : gate->shapes) addLayer(*gateShape_, shape.patch.name, shape.patch.id);
    }
    fill(*perforationMode_, kPerforationModes);
    fill(*filmOrientation_, kFilmOrientations);
    for (NamedComboBox* combo : {gateType_, gateShape_, perforationMode_, filmOrientation_}) bodyLayout()->addWidget(combo);
    addSpacing(kOverscanSpacing);

    addFixedRangeSlider(
        QStringLiteral("Exposure"), [](Overscan& o) -> float& { return o.exposure; }, kExposureMin, kExposureMax,
        defaultSection().exposure);
    // The zero offset of each of these is its default.
    addSlider(QStringLiteral("Scale"), &Overscan::scale, std::nullopt);
    addSlider(QStringLiteral("Lens Zoom"), &Overscan::lens_zoom, std::nullopt);
    addSlider(QStringLiteral("Offset X"), &Overscan::offset_x, std::nullopt);
    addSlider(QStringLiteral("Offset Y"), &Overscan::offset_y, std::nullopt);
    addSlider(QStringLiteral("Gate Defocus"), &Overscan::gate_defocus, std::nullopt);

    connect(gateType_->comboBox(), SIGNAL(activated(int)), this, SLOT(handleGateTypeChanged(int)));
    connect(gateShape_->comboBox(), SIGNAL(activated(int)), this, SLOT(handleGateShapeChanged(int)));
    connect(perforationMode_->comboBox(), SIGNAL(activated(int)), this, SLOT(handlePerforationModeChanged(int)));
    connect(filmOrientation_->comboBox(), SIGNAL(activated(int)), this, SLOT(handleFilmOrientationChanged(int)));
    connectHeader();
    connect(header()->lockButton, SIGNAL(clicked()), this, SLOT(handleLock()));
    header()->lockButton->show();
}

// No readControls override reads these combos back, so a stored id or position without an item is
// not overwritten by showing it. section_ keeps the value until the user activates an entry or
// resets the tool.
void OverscanTool::refreshControls() {
    showData(*gateType_, section_.id);
    showData(*gateShape_, section_.gate_shape_id);
    showPosition(*perforationMode_, section_.perforation_mode);
    showPosition(*filmOrientation_, section_.film_orientation);
    AdjustmentTool::refreshControls();
    // The lock is read from the store at each refresh, since section_ does not carry it.
    header()->lockButton->setChecked(overscanLocked());
}

// Both flags are ignored. The combos' fields need no reading here, because their handlers have
// already put them into section_.
void OverscanTool::handleValueAction(bool, bool) { applyControls(); }

// The shape stays: every gate offers the same shapes.
void OverscanTool::handleGateTypeChanged(int index) {
    // The signal delivers a position; itemValue turns it into the id attached when the combo was
    // filled.
    section_.id = ComboBox::itemValue(*gateType_->comboBox(), index);
    commit();
}

void OverscanTool::handleGateShapeChanged(int index) {
    section_.gate_shape_id = ComboBox::itemValue(*gateShape_->comboBox(), index);
    commit();
}

void OverscanTool::handlePerforationModeChanged(int index) {
    // The position is itself the stored value: choosing "OFF", the third item, stores 2.
    section_.perforation_mode = index;
    commit();
}

void OverscanTool::handleFilmOrientationChanged(int index) {
    // Stored as a position too, so "Horizontal" gives 1.
    section_.film_orientation = index;
    commit();
}

// Nothing is committed: the lock is a setting of the editor and not of the image.
void OverscanTool::handleLock() { overscanLocked() = header()->lockButton->isChecked(); }

// The gate, its shape, the perforations, the orientation and the slider values; the switch and
// every range stay.
void OverscanTool::handleReset() {
    resetSliderFields();
    // The four fields below belong to combos, which resetSliderFields does not cover, so they are
    // copied one by one.
    const states::Overscan defaults = defaultSection();
    section_.id = defaults.id;
    section_.gate_shape_id = defaults.gate_shape_id;
    section_.perforation_mode = defaults.perforation_mode;
    section_.film_orientation = defaults.film_orientation;
    // section_ was changed without touching the controls, so the refresh has to bring the combos
    // and sliders to the restored values.
    commitAndRefresh();
}

} // namespace lumivant
