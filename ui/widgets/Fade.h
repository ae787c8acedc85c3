#pragma once
// Opacity fades of a widget, through an opacity effect kept on the widget. GUI thread only.
class QObject;
class QPropertyAnimation;
class QWidget;

namespace lumivant {

// A new, not started animation of the widget's opacity effect (the widget's existing
// QGraphicsOpacityEffect, or a new one at opacity 1.0 installed in place of any other effect),
// owned by `parent`, from `start` to `end` (each clamped to 0..1) over `durationMs` (a negative
// duration is taken as 0) with the OutBack curve. Null, with a Qt warning, for a null widget.
QPropertyAnimation* createFadeAnimation(QWidget* widget, int durationMs, QObject* parent, float start, float end);

// Builds such an animation and runs it at once in a group owned by `parent` that deletes itself
// when it stops; the widget is repainted at the end and keeps the effect at the end opacity.
void fade(QWidget* widget, int durationMs, QObject* parent, float start, float end);

} // namespace lumivant
