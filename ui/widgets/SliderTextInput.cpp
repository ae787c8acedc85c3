/*
 * Translates the slider's and the numeric field's signals into valueAction reports that tell
 * undoable changes from passing ones. The slider holds the only current value; the texts are
 * written from it, and lastEmitted_ remembers what the owner last heard or set. During a gesture
 * the event filter notes the starting value, the move handler reports unsaved steps, and the
 * release handler compares the result with that start to send the saved report. Edits in the field
 * go through the slider first, so they are limited and reported in the same way.
 */
#include "ui/widgets/SliderTextInput.h"

#include "session/GestureStep.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/StyleSheet.h"
#include "ui/widgets/TextEdit.h"

#include <QDoubleValidator>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace lumivant {

namespace {
constexpr int kFieldWidth = 55;
}

// The children start without a parent; adding them to layouts already installed on this widget
// makes it their owner.
SliderTextInput::SliderTextInput(const QString& caption)
    : caption_(new QLabel(caption)), valueLabel_(new QLabel(QStringLiteral("0.00"))), slider_(new Slider),
      field_(new TextEdit) {
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    setLayout(column);

    auto* texts = new QHBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    column->addLayout(texts);
    valueLabel_->setAlignment(Qt::AlignRight);
    texts->addWidget(caption_, 0);
    texts->addWidget(valueLabel_, 0);

    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(0, 0, 0, 0);
    column->addLayout(controls);
    field_->setFixedWidth(kFieldWidth);
    field_->setAlignment(Qt::AlignRight);
    controls->addWidget(slider_);
    controls->addWidget(field_);

    slider_->setup(0.0f, 100.0f, 50.0f, 50.0f);
    // Set on the slider directly rather than through this class's setValue, so lastEmitted_ keeps
    // its out-of-range start and the label its "0.00" until the owner sets a value.
    slider_->setValue(50.0f);
    valueLabel_->setVisible(showValueLabel_);
    field_->setVisible(showNumericField_);

    connect(slider_, SIGNAL(sliderMoved()), this, SLOT(handleSliderMoved()));
    connect(slider_, SIGNAL(sliderReleased()), this, SLOT(handleSliderReleased()));
    connect(slider_, SIGNAL(valueChanged()), this, SLOT(handleSliderChange()));
    // Both field signals are emitted once the text already holds the new content, so one handler
    // can read it back.
    connect(field_, SIGNAL(textEditedByArrowKeys()), this, SLOT(handleEditChange()));
    connect(field_, SIGNAL(textEditedByEnterKey()), this, SLOT(handleEditChange()));
    slider_->installEventFilter(this);
}

void SliderTextInput::setup(float minimum, float maximum, float defaultValue, float zeroValue) {
    minimum_ = minimum;
    maximum_ = maximum;
    defaultValue_ = defaultValue;
    slider_->setup(minimum, maximum, defaultValue, zeroValue);
    // Owned by the field; the field uses the latest.
    auto* validator = new QDoubleValidator(field_);
    validator->setNotation(QDoubleValidator::StandardNotation);
    validator->setBottom(minimum);
    validator->setTop(maximum);
    // The C locale accepts the decimal point that QString::number writes and toFloat reads,
    // whatever the system's language.
    validator->setLocale(QLocale::c());
    field_->setValidator(validator);
}

void SliderTextInput::setValue(float value) {
    slider_->setValue(value);
    updateTexts();
    // Read back from the slider because it may have clamped: 150 in a range of 0 to 100 is
    // remembered as 100.
    lastEmitted_ = slider_->value();
}

float SliderTextInput::value() const { return slider_->value(); }

void SliderTextInput::setControlsEnabled(bool enabled) {
    slider_->setEnabled(enabled);
    if (showNumericField_) {
        field_->setEnabled(enabled);
    }
}

void SliderTextInput::updateTexts() {
    // Only the text is rounded: a value of 0.126 shows as "0.13" while the slider keeps 0.126.
    const QString text = QString::number(slider_->value(), 'f', 2);
    if (showNumericField_) {
        field_->setText(text);
    }
    if (showValueLabel_) {
        valueLabel_->setText(text);
    }
}

void SliderTextInput::emitIfChanged(bool saveForUndo) {
    const float value = slider_->value();
    if (!(value == lastEmitted_)) { // a NaN on either side counts as a change
        // A step of the gesture: the State committed for it is marked as one of a stream.
        std::optional<GestureStep> step;
        // The step exists until the end of this block, so slots called directly by the emit run
        // inside it; a saved report gets none.
        if (!saveForUndo) step.emplace();
        emit valueAction(true, saveForUndo);
    }
    lastEmitted_ = value;
}

void SliderTextInput::handleSliderMoved() {
    updateTexts();
    emitIfChanged(false);
}

void SliderTextInput::handleSliderReleased() {
    // The steps of a gesture are reported unsaved: its release is compared with the value before
    // the press, so a gesture that changed the value always ends with one saved report.
    if (const std::optional<float> atPress = std::exchange(valueAtPress_, std::nullopt);
        atPress && !(slider_->value() == *atPress)) {
        // For a press at 20 dragged to 40, the last step left 40 here, and the release would look
        // unchanged. Going back to 20 makes 40 a change again, now reported as saved. A drag that
        // returns to 20 skips this and sends no saved report.
        lastEmitted_ = *atPress;
    }
    handleSliderChange();
}

void SliderTextInput::handleSliderChange() {
    updateTexts();
    emitIfChanged(true);
}

void SliderTextInput::handleEditChange() {
    // Unparsable text reads as 0; the field keeps what was typed.
    const float typed = field_->text().toFloat();
    // The order of the arguments matters: std::max returns minimum_ when typed is NaN, so a NaN
    // never reaches the slider.
    slider_->setValue(std::min(std::max(minimum_, typed), maximum_));
    if (showValueLabel_) {
        valueLabel_->setText(QString::number(slider_->value(), 'f', 2));
    }
    emitIfChanged(true);
}

void SliderTextInput::setLabelsPressed(bool pressed) {
    caption_->setProperty("pressed", pressed);
    valueLabel_->setProperty("pressed", pressed);
    repolish(caption_);
    repolish(valueLabel_);
}

bool SliderTextInput::eventFilter(QObject* watched, QEvent* event) {
    if (watched == slider_) {
        if (event->type() == QEvent::MouseButtonPress) {
            // The filter runs before the slider handles the press, so this is still the value from
            // before the knob jumps.
            valueAtPress_ = slider_->value();
            setLabelsPressed(true);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            setLabelsPressed(false);
        }
    }
    // The slider still gets every event.
    return false;
}

} // namespace lumivant
