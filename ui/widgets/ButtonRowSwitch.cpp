#include "ui/widgets/ButtonRowSwitch.h"

#include "ui/widgets/StyleSheet.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace lumivant {

ButtonRowSwitch::ButtonRowSwitch(const std::vector<Item>& items, int buttonWidth, const std::string& initialValue,
                                 QWidget* parent)
    : QWidget(parent), items_(items) {
    setFixedWidth(buttonWidth * static_cast<int>(items_.size()));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (Item& item : items_) {
        item.button = new QPushButton(QString::fromStdString(item.label));
        layout->addWidget(item.button);
        item.button->setFixedWidth(buttonWidth);
        connect(item.button, &QPushButton::clicked, this, [this, value = item.value] {
            setValue(value);
            emit valueChanged();
        });
    }
    value_ = initialValue;
    updateButtonClasses();
}

void ButtonRowSwitch::setValue(const std::string& value) {
    // Restyling sets the buttons' style sheets, which lays out and repaints them: the toolbars
    // set their switch on every UI state publication.
    if (value == value_) {
        return;
    }
    value_ = value;
    updateButtonClasses();
}

QPushButton* ButtonRowSwitch::buttonForValue(const std::string& value) const {
    for (const Item& item : items_) {
        if (item.value == value) {
            return item.button;
        }
    }
    return nullptr;
}

void ButtonRowSwitch::updateButtonClasses() {
    const std::size_t count = items_.size();
    for (std::size_t i = 0; i < count; ++i) {
        const char* place = i == 0 ? "Left" : i == count - 1 ? "Right" : "Middle";
        const char* state = items_[i].value == value_ ? "On" : "Off";
        // A style sheet without rules of its own makes the new class take effect at once.
        setWidgetClassAndStyleSheet(
            items_[i].button, QStringLiteral("rowButtonsSelector%1%2").arg(QLatin1String(place), QLatin1String(state)),
            QStringLiteral("/* */"));
    }
}

} // namespace lumivant
