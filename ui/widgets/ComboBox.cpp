/*
 * Replaces the stock popup view with a ListView and resizes that view from the current items each
 * time the popup is about to open. Wheel turns are declined, and item values are read as strings
 * from the user data.
 */
#include "ui/widgets/ComboBox.h"

#include "ui/widgets/ListView.h"

#include <QFontMetrics>
#include <QWheelEvent>

#include <algorithm>

namespace lumivant {

namespace {
constexpr int kMinimumTextWidth = 100;
constexpr int kTextPadding = 16;
constexpr int kFramePadding = 24;
constexpr int kMaximumRows = 30;
constexpr int kRowHeight = 20;
constexpr int kHeightPadding = 8;
} // namespace

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent) {
    auto* list = new ListView(this);
    setView(list);
    list->installEventFilter(this);
}

std::string ComboBox::itemValue(const QComboBox& box, int index) {
    return box.itemData(index, Qt::UserRole).toString().toStdString();
}

bool ComboBox::eventFilter(QObject* watched, QEvent* event) { return QComboBox::eventFilter(watched, event); }

void ComboBox::wheelEvent(QWheelEvent* event) { event->ignore(); }

void ComboBox::showPopup() {
    adjustPopupSize();
    QComboBox::showPopup();
}

// Runs at each opening, so items added since the last one count. A widest text of 150 px gives 150
// + 16 + 24 = 190; 50 items are cut to 30 rows, 608 px high.
void ComboBox::adjustPopupSize() {
    auto* list = qobject_cast<ListView*>(view());
    if (list == nullptr) {
        return;
    }
    const QFontMetrics metrics(list->font());
    int width = kMinimumTextWidth;
    for (int i = 0; i < count(); ++i) {
        width = std::max(width, metrics.horizontalAdvance(itemText(i)) + kTextPadding);
    }
    width += kFramePadding;
    const int rows = std::min(count(), kMaximumRows);
    list->setMinimumWidth(width);
    list->setMinimumHeight(rows * kRowHeight + kHeightPadding);
}

} // namespace lumivant
