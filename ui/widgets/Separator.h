#pragma once
// The horizontal separator line between groups of controls, drawn by the style sheet ("#separator").
class QFrame;

namespace lumivant {

// A new one-pixel line named "separator", horizontally expanding, without parent.
QFrame* createSeparator();

} // namespace lumivant
