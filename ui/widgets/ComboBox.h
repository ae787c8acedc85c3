#pragma once
// The application's combo box: its popup is a plain list below the box (the style sheet's
// "combobox-popup: 0"), as wide as its longest entry and at most 30 rows high, and the mouse
// wheel over the closed box never changes the selection. An item's value is its Qt::UserRole data.
#include <QComboBox>

#include <string>

namespace lumivant {

class ComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ComboBox(QWidget* parent = nullptr);

    // The item's Qt::UserRole data as UTF-8 text; "" for an item without data.
    static std::string itemValue(const QComboBox& box, int index);
    std::string itemValue(int index) const { return itemValue(*this, index); }

    // Installed on the popup view and lets each of its events through (an editable box's line
    // edit keeps the base class's handling).
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Sizes the popup, then opens it.
    void showPopup() override;

protected:
    // Ignored: the turn goes on to the parent (a scrolling panel) instead.
    void wheelEvent(QWheelEvent* event) override;

private slots:
    // Minimum width: the widest item text + 16 (at least 100), + 24; minimum height: 20 px per
    // row (the sheet's item height) for at most 30 rows, + 8.
    void adjustPopupSize();
};

} // namespace lumivant
