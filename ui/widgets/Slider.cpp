/*
 * A horizontal slider assembled from child widgets and dragged with the mouse. value_ and knobX_
 * describe the same point in two units: a mouse move sets the position and derives the value,
 * while setValue(), a resize or a show derives the position from the value. Both ways end in
 * layoutChildren(), which places the parts. Only mouse input emits signals.
 */
#include "ui/widgets/Slider.h"

#include "ui/widgets/IconButton.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace lumivant {

namespace {
// The property set to true lets a style sheet rule select the part.
QWidget* createPart(const char* property, QWidget* parent) {
    auto* part = new QWidget(parent);
    part->setProperty(property, true);
    return part;
}
} // namespace

Slider::Slider(QWidget* parent)
    : QWidget(parent), rangeLine_(createPart("sliderRangeLine", this)),
      defaultMarker_(createPart("sliderDefaultMarker", this)), zeroLine_(createPart("sliderVzOffsetLine", this)),
      zeroMarker_(createPart("sliderVzMarker", this)), knob_(new IconWidget("iconButton22", "SliderMarker", this)) {
    defaultMarker_->setFixedSize(kDefaultMarkerWidth, kDefaultMarkerHeight);
    zeroMarker_->setFixedSize(kZeroMarkerSize, kZeroMarkerSize);
    knob_->setVisible(true);
    setFixedHeight(kHeight);
    update();
}

// Takes the default as the value without moving the knob or emitting a signal; the knob follows at
// the next setValue(), resize or show. The maximum must be above the minimum, as valueToPosition()
// divides by their difference.
void Slider::setup(float minimum, float maximum, float defaultValue, float zeroValue) {
    minimum_ = minimum;
    maximum_ = maximum;
    defaultValue_ = defaultValue;
    zeroValue_ = zeroValue;
    value_ = defaultValue;
}

void Slider::setValue(float value) {
    // A NaN ends up as the minimum, because std::max returns its first argument when the
    // comparison is false.
    value_ = std::min(std::max(minimum_, value), maximum_);
    placeKnobAtValue();
}

// Pixels from the left end of the track, without the margin. For a range of -100 to 100 and a
// usable width of 200, the value 50 gives (50 + 100) * 200 / 200 = 150.
float Slider::valueToPosition(float value) const {
    const float clamped = std::min(std::max(minimum_, value), maximum_);
    return (clamped - minimum_) * static_cast<float>(usableWidth()) / (maximum_ - minimum_);
}

// The inverse of valueToPosition(), but without clamping: callers pass a position already on the
// track.
float Slider::positionToValue(float position) const {
    return (maximum_ - minimum_) * position / static_cast<float>(usableWidth()) + minimum_;
}

float Slider::clampToTrack(float x) const {
    const auto right = static_cast<float>(width() - kTrackMargin);
    return x > right ? right : std::max(x, static_cast<float>(kTrackMargin));
}

// Expects x from clampToTrack(), in widget coordinates; the margin is taken off before the
// conversion.
void Slider::moveKnobTo(float x) {
    knobX_ = x;
    value_ = positionToValue(x - kTrackMargin);
    layoutChildren();
}

// Leaves value_ alone, so resizing the widget moves the knob and never changes the value.
void Slider::placeKnobAtValue() {
    knobX_ = valueToPosition(value_) + kTrackMargin;
    layoutChildren();
}

void Slider::layoutChildren() {
    const int cy = height() / 2;
    defaultX_ = valueToPosition(defaultValue_) + kTrackMargin;
    zeroX_ = valueToPosition(zeroValue_) + kTrackMargin;

    rangeLine_->setFixedSize(width() - 2 * kTrackMargin, kLineThickness);
    rangeLine_->move(kTrackMargin, cy - 1);
    // Between the zero point and the knob, on whichever side the knob is.
    zeroLine_->setFixedSize(static_cast<int>(std::abs(zeroX_ - knobX_)), kZeroLineThickness);
    // With the zero point at 100 and the knob at 40, the line is 60 wide and starts at 40.
    zeroLine_->move(static_cast<int>(std::min(zeroX_, knobX_)), cy - 1);
    // Centred on the knob position; the parts above and below the slider are clipped.
    knob_->move(static_cast<int>(knobX_ - static_cast<float>(knob_->width() / 2)), cy - knob_->height() / 2);
    defaultMarker_->move(static_cast<int>(defaultX_ - 1), cy - 4);
    // A default on the zero point has no marker of its own.
    defaultMarker_->setVisible(defaultX_ != zeroX_);
    // Both markers and the line are placed from positions recomputed above, so they follow a new
    // width or range.
    zeroMarker_->move(static_cast<int>(zeroX_ - 2), cy - 2);
    update();
}

void Slider::mousePressEvent(QMouseEvent* event) {
    const float x = clampToTrack(static_cast<float>(event->position().x()));
    // The timer is invalid until the first press, which therefore cannot count as a second one.
    if (sinceLastPress_.isValid() && sinceLastPress_.elapsed() < kDoublePressMs) {
        // With dragging off, the release after a reset emits no sliderReleased(); valueChanged()
        // alone reports the reset.
        dragging_ = false;
        setValue(defaultValue_);
        emit valueChanged();
    } else {
        moveKnobTo(x);
        dragging_ = true;
        emit sliderMoved();
    }
    // Restarted after a reset too: a third quick press resets again.
    sinceLastPress_.start();
}

void Slider::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) {
        return;
    }
    moveKnobTo(clampToTrack(static_cast<float>(event->position().x())));
    emit sliderMoved();
}

void Slider::mouseReleaseEvent(QMouseEvent*) {
    if (!dragging_) {
        return;
    }
    dragging_ = false;
    emit sliderReleased();
}

void Slider::enterEvent(QEnterEvent*) { layoutChildren(); }

void Slider::leaveEvent(QEvent*) { layoutChildren(); }

void Slider::resizeEvent(QResizeEvent*) { placeKnobAtValue(); }

void Slider::showEvent(QShowEvent*) { placeKnobAtValue(); }

} // namespace lumivant
