#pragma once
// A row of push buttons used as a segmented switch: the button whose value is selected shows
// "On", the others "Off", through the style classes rowButtonsSelector{Left,Middle,Right}{On,Off}.
// There is no checked state on the buttons; the switch is exactly its selected value.
#include <QWidget>

#include <string>
#include <vector>

class QPushButton;

namespace lumivant {

class ButtonRowSwitch : public QWidget {
    Q_OBJECT
public:
    struct Item {
        std::string value;             // the value the button stands for
        std::string label;             // the button text
        QPushButton* button = nullptr; // set by the switch; ignored on input
    };

    // One button per item, `buttonWidth` pixels each, side by side without spacing; the switch
    // is as wide as its buttons. `initialValue` may match no item (then every button is "Off").
    ButtonRowSwitch(const std::vector<Item>& items, int buttonWidth, const std::string& initialValue,
                    QWidget* parent = nullptr);

    // Selects the value and restyles the buttons (nothing when it is selected already); emits nothing.
    void setValue(const std::string& value);
    const std::string& value() const { return value_; }

    // The button of the first item with this value; null when no item has it.
    QPushButton* buttonForValue(const std::string& value) const;
    const std::vector<Item>& items() const { return items_; }

signals:
    // A button was clicked (the selected one too); value() holds its item's value.
    void valueChanged();

private:
    void updateButtonClasses();

    std::vector<Item> items_;
    std::string value_;
};

} // namespace lumivant
