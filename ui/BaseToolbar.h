#pragma once
// The frame every workspace toolbar shares: a 60 px row in the sheet's "toolbarPanel" look with
// three button groups, left, centre and right, that the concrete toolbar fills and binds to
// commands. The subscriptions the concrete toolbar makes end with it.
#include "app/Subject.h"

#include <QWidget>

class QHBoxLayout;
class QPushButton;

namespace lumivant {

class IconButton;

class BaseToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 60;

    explicit BaseToolbar(QWidget* parent = nullptr);
    ~BaseToolbar() override;

protected:
    // A button of the toolbars' 44 px size, drawn by the sheet from its icon id.
    static IconButton* iconButton(const char* iconId, bool checkable);
    // From now on the settings button's "updateAvailable" property follows the update check's
    // answer, and the button is polished again so that the sheet draws or removes the badge.
    static void showUpdateBadgeOn(QPushButton* settingsButton);

    rx::CompositeDisposable subscriptions;
    QHBoxLayout* mainLayout;
    QHBoxLayout* leftLayout;   // 14 px from the left edge
    QHBoxLayout* centerLayout;
    QHBoxLayout* rightLayout;  // 14 px from the right edge
};

} // namespace lumivant
