#pragma once
// The common base of the workspaces the main window stacks in its central area; so far a plain
// styled widget that each workspace fills.
#include <QWidget>

namespace lumivant {

class BaseLayoutWorkspace : public QWidget {
    Q_OBJECT
public:
    explicit BaseLayoutWorkspace(QWidget* parent = nullptr);
};

} // namespace lumivant
