#pragma once
// The frame every workspace status bar shares: labels from the left (10 px in, 20 px apart) and a
// close button 10 px from the right end, which the concrete bar connects. The subscriptions the
// concrete bar makes end with it.
#include "app/Subject.h"

#include <QWidget>

class QHBoxLayout;

namespace lumivant {

class IconButton;

class BaseStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit BaseStatusBar(QWidget* parent = nullptr);
    ~BaseStatusBar() override;

protected:
    rx::CompositeDisposable subscriptions;
    QHBoxLayout* mainLayout;
    QHBoxLayout* leftLayout;  // the concrete bar's labels
    QHBoxLayout* rightLayout; // a stretch, then the close button
    IconButton* closeButton;
};

} // namespace lumivant
