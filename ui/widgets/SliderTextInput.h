#pragma once
// The control of every numeric setting: a caption and the value with two decimals above a Slider
// (and a numeric TextEdit beside it, kept hidden). It reports changes with valueAction(changed,
// saveForUndo): (true, false) for a press or drag step to a new value (reported inside a
// GestureStep, session/GestureStep.h), (true, true) for a finished
// action (the release of a gesture that changed the value, a reset to the default, a typed
// value). A value is reported only when it differs from the last one reported or set. While the
// slider is pressed both labels carry "pressed" = true. Built without parent; GUI thread only.
#include <QWidget>

#include <optional>

class QLabel;

namespace lumivant {

class Slider;
class TextEdit;

class SliderTextInput : public QWidget {
    Q_OBJECT
public:
    explicit SliderTextInput(const QString& caption);

    // Range, default and the zero point of the slider's line (tools pass 0); a new validator for
    // the range on the numeric field. Neither the texts nor the last reported value change: set
    // the value afterwards.
    void setup(float minimum, float maximum, float defaultValue, float zeroValue);
    // Shows the value (clamped into the range) without reporting it; it counts as the last
    // reported value, so the next gesture is compared with what the owner holds.
    void setValue(float value);
    float value() const;
    // The slider, and the numeric field when it is shown; the labels keep their state.
    void setControlsEnabled(bool enabled);

    QLabel* captionLabel() const { return caption_; }
    QLabel* valueLabel() const { return valueLabel_; }
    Slider* slider() const { return slider_; }
    TextEdit* numericField() const { return field_; }

signals:
    void valueAction(bool changed, bool saveForUndo);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void handleSliderMoved();
    void handleSliderReleased();
    void handleSliderChange();
    void handleEditChange();

private:
    void updateTexts();
    void emitIfChanged(bool saveForUndo);
    void setLabelsPressed(bool pressed);

    QLabel* caption_;
    QLabel* valueLabel_;
    Slider* slider_;
    TextEdit* field_;

    float minimum_ = 0.0f;
    float maximum_ = 100.0f;
    float defaultValue_ = 50.0f;
    // Far outside every range: the first real value always counts as a change.
    float lastEmitted_ = -1.0e6f;
    // The value before the press that started the running gesture.
    std::optional<float> valueAtPress_;
    const bool showValueLabel_ = true;
    const bool showNumericField_ = false;
};

} // namespace lumivant
