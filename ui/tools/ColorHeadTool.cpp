/*
 * Edits the colour balance and split toning of the print section. A slider action or a click on
 * the switch or the gang box ends in applyControls, which reads the controls into section_ and
 * commits; the three colour sliders first pass through gangFrom. While the copy is in use,
 * section_.enabled holds the colour head's flag, which refreshControls loads and readControls
 * writes back.
 */
#include "ui/tools/ColorHeadTool.h"

namespace lumivant {

namespace {
const states::Print& printOptionsOf(const State& state) { return state.print_options; }

// Turns a member pointer into a plain accessor function, the form in which addRecordSlider takes a
// nested record.
template <auto Member>
states::RangedValue& headField(states::Print& print) { return print.color_head.*Member; }
template <auto Member>
states::RangedValue& toningField(states::Print& print) { return print.toning.*Member; }
states::RangedValue& impactOf(states::Print& print) { return print.color_head.blending.opacity; }
} // namespace

// The setter is null because commit is overridden. The base's store calls through that setter, so
// this tool must not use store or the steps built on it, applyControlsThenStore and chooseProfile.
ColorHeadTool::ColorHeadTool(StylingCode styling)
    : AdjustmentTool(styling, QStringLiteral("Color Head"), &printOptionsOf, nullptr) {}

std::string ColorHeadTool::toolName() const { return "Color Head Tool"; }

void ColorHeadTool::addContents() {
    using states::ColorHead;
    using states::SplitToning;
    yellow_ = addRecordSlider(QStringLiteral("Yellow - Blue"), headField<&ColorHead::yellow>);
    magenta_ = addRecordSlider(QStringLiteral("Magenta - Green"), headField<&ColorHead::magenta>);
    cyan_ = addRecordSlider(QStringLiteral("Cyan - Red"), headField<&ColorHead::cyan>);
    // The colour sliders go through their gang handlers instead.
    for (SliderTextInput* colour : {yellow_, magenta_, cyan_})
        disconnect(colour, SIGNAL(valueAction(bool, bool)), this, SLOT(handleValueAction(bool, bool)));
    connect(yellow_, SIGNAL(valueAction(bool, bool)), this, SLOT(handleYellowBlue(bool, bool)));
    connect(magenta_, SIGNAL(valueAction(bool, bool)), this, SLOT(handleMagentaGreen(bool, bool)));
    connect(cyan_, SIGNAL(valueAction(bool, bool)), this, SLOT(handleCyanRed(bool, bool)));

    gang_ = new QCheckBox(QStringLiteral("Gang"));
    gang_->setLayoutDirection(Qt::RightToLeft);
    bodyLayout()->addWidget(gang_);
    // Checking the box commits only the flag; the colour sliders keep their values until one of
    // them is moved.
    connect(gang_, SIGNAL(clicked()), this, SLOT(handleValueAction()));

    addRecordSlider(QStringLiteral("Shadows Tone"), toningField<&SplitToning::shadows>);
    addRecordSlider(QStringLiteral("Midtones  Tone"), toningField<&SplitToning::midtones>);
    addRecordSlider(QStringLiteral("Highlights Tone"), toningField<&SplitToning::highlights>);
    addRecordSlider(QStringLiteral("Preserve Exposure"), headField<&ColorHead::preserve_exposure>);
    addRecordSlider(QStringLiteral("Impact"), impactOf);
    connectHeader();
}

void ColorHeadTool::setupControls() {
    section_ = defaultSection();
    AdjustmentTool::setupControls();
}

void ColorHeadTool::refreshControls() {
    // The header switch shows the colour head's flag; the print stage's own flag is the print
    // tool's and is never committed from here.
    section_.enabled = section_.color_head.enabled;
    gang_->setChecked(section_.color_head.colors_gang);
    AdjustmentTool::refreshControls();
}

void ColorHeadTool::readControls() {
    AdjustmentTool::readControls();
    // One switch drives both records, so the head and the toning are turned on and off together.
    section_.color_head.enabled = section_.enabled;
    section_.toning.enabled = section_.enabled;
    section_.color_head.colors_gang = gang_->isChecked();
}

void ColorHeadTool::commit() {
    EditorSession::instance().setColorHead(section_.color_head, section_.toning, true, true);
}

// With the box checked and yellow moved to 20, magenta and cyan are set to 20 as well, and
// applyControls then reads all three and commits once. Setting a slider emits nothing the tool
// listens to, so the handlers don't call each other.
void ColorHeadTool::gangFrom(SliderTextInput* moved, SliderTextInput* first, SliderTextInput* second) {
    if (gang_->isChecked()) {
        first->setValue(moved->value());
        second->setValue(moved->value());
    }
    applyControls();
}

void ColorHeadTool::handleYellowBlue(bool, bool) { gangFrom(yellow_, magenta_, cyan_); }
void ColorHeadTool::handleMagentaGreen(bool, bool) { gangFrom(magenta_, yellow_, cyan_); }
void ColorHeadTool::handleCyanRed(bool, bool) { gangFrom(cyan_, magenta_, yellow_); }

void ColorHeadTool::handleValueAction(bool, bool) { applyControls(); }

void ColorHeadTool::handleReset() {
    resetSliderFields();
    // The gang flag has no slider, so resetSliderFields leaves it alone and it is reset by hand;
    // the on/off state is kept.
    section_.color_head.colors_gang = defaultSection().color_head.colors_gang;
    commitAndRefresh();
}

} // namespace lumivant
