/*
 * Marks a button and a plain widget with the dynamic properties by which the style sheet picks
 * their size and picture.
 */
#include "ui/widgets/IconButton.h"

namespace lumivant {

namespace {
// Called from the constructors, before the widget is first polished, so property selectors match
// without a second polish.
void setIconProperties(QWidget& widget, const std::string& sizeProperty, const std::string& iconId) {
    widget.setProperty(sizeProperty.c_str(), true);
    widget.setProperty("iconId", QString::fromStdString(iconId));
}
} // namespace

IconButton::IconButton(const std::string& sizeProperty, const std::string& iconId, QWidget* parent)
    : QPushButton(parent) {
    setIconProperties(*this, sizeProperty, iconId);
}

IconWidget::IconWidget(const std::string& sizeProperty, const std::string& iconId, QWidget* parent) : QWidget(parent) {
    // Without this a plain QWidget subclass draws no style sheet background.
    setAttribute(Qt::WA_StyledBackground);
    setIconProperties(*this, sizeProperty, iconId);
}

} // namespace lumivant
