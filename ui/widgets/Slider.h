#pragma once
// A flat horizontal slider drawn entirely by the style sheet: five child widgets (range line,
// default marker, zero-offset line, zero-offset marker and the "SliderMarker" knob, in drawing
// order) that it places itself. A press moves the knob and starts a drag; a second press within
// 300 ms of the previous one returns the value to its default. Wheel and keys pass on to the
// parent. 10 px high; the track runs 5 px inside either end. GUI thread only.
#include <QElapsedTimer>
#include <QWidget>

namespace lumivant {

class IconWidget;

class Slider : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 10;
    static constexpr int kLineThickness = 2;
    static constexpr int kZeroLineThickness = 2;
    static constexpr int kZeroMarkerSize = 4;
    static constexpr int kDefaultMarkerWidth = 2;
    static constexpr int kDefaultMarkerHeight = 8;
    static constexpr int kTrackMargin = 5;
    static constexpr int kDoublePressMs = 300;

    explicit Slider(QWidget* parent = nullptr);

    // The range (maximum above minimum), the default a double press returns to and the value the
    // zero-offset line starts from. The value becomes the default; the knob and markers follow at
    // the next setValue, resize or show.
    void setup(float minimum, float maximum, float defaultValue, float zeroValue);
    // Clamps the value into the range and moves the knob; emits nothing.
    void setValue(float value);
    float value() const { return value_; }
    float minimum() const { return minimum_; }
    float maximum() const { return maximum_; }
    float defaultValue() const { return defaultValue_; }
    float zeroValue() const { return zeroValue_; }

    // Positions along the track, in pixels from its left end.
    float valueToPosition(float value) const;
    float positionToValue(float position) const;

signals:
    // A press that moved the knob (and started a drag), and each drag step.
    void sliderMoved();
    // The end of a drag.
    void sliderReleased();
    // A double press returned the value to the default.
    void valueChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    int usableWidth() const { return width() - 2 * kTrackMargin; }
    float clampToTrack(float x) const;
    // The knob to widget x, the value from it, the children placed.
    void moveKnobTo(float x);
    void placeKnobAtValue();
    void layoutChildren();

    QWidget* rangeLine_;
    QWidget* defaultMarker_;
    QWidget* zeroLine_;
    QWidget* zeroMarker_;
    IconWidget* knob_;

    float minimum_ = 0.0f;
    float maximum_ = 100.0f;
    float defaultValue_ = 50.0f;
    float zeroValue_ = 50.0f;
    float value_ = 50.0f;

    float knobX_ = 0.0f;
    float defaultX_ = 0.0f;
    float zeroX_ = 0.0f;

    bool dragging_ = false;
    // Monotonic, and not started before the first press: a first press never counts as a second.
    QElapsedTimer sinceLastPress_;
};

} // namespace lumivant
