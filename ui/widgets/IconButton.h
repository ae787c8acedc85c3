#pragma once
// A push button and a plain widget whose whole picture comes from the style sheet: the size
// property named by the caller ("iconButton22" or "iconButton44") is true and "iconId" names
// the picture ("resetButton", "SliderMarker", ...). The sheet gives the fixed 22 or 44 px size and
// a background image per state; neither widget has a text, an icon or a size of its own.
#include <QPushButton>

#include <string>

namespace lumivant {

class IconButton : public QPushButton {
    Q_OBJECT
public:
    IconButton(const std::string& sizeProperty, const std::string& iconId, QWidget* parent = nullptr);
};

class IconWidget : public QWidget {
    Q_OBJECT
public:
    IconWidget(const std::string& sizeProperty, const std::string& iconId, QWidget* parent = nullptr);
};

} // namespace lumivant
