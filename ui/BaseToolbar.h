#pragma once
// The frame every workspace toolbar shares: a 60 px row in the sheet's "toolbarPanel" look with
// three button groups, left, centre and right, that the concrete toolbar fills and binds to
// commands. The subscriptions the concrete toolbar makes end with it.
#include "app/Subject.h"

#include <QWidget>

class QHBoxLayout;

namespace lumivant {

class BaseToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 60;

    explicit BaseToolbar(QWidget* parent = nullptr);
    ~BaseToolbar() override;

protected:
    rx::CompositeDisposable subscriptions;
    QHBoxLayout* mainLayout;
    QHBoxLayout* leftLayout;   // 14 px from the left edge
    QHBoxLayout* centerLayout;
    QHBoxLayout* rightLayout;  // 14 px from the right edge
};

} // namespace lumivant
