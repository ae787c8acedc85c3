#include "ui/widgets/DialogButton.h"

#include <QPushButton>

namespace lumivant {

namespace {
constexpr int kDialogButtonWidth = 150;
}

QPushButton* createDialogButton(const QString& text) {
    auto* button = new QPushButton(text);
    button->setFixedWidth(kDialogButtonWidth);
    // An auto-default button would take Return itself while focused and click.
    button->setAutoDefault(false);
    return button;
}

} // namespace lumivant
