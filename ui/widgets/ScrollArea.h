#pragma once
// A scroll area that swallows key presses: keys never scroll it, and its parents do not see them
// either (hotkeys reach the command manager before delivery).
#include <QScrollArea>

namespace lumivant {

class ScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit ScrollArea(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
};

} // namespace lumivant
