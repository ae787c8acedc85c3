#pragma once
// A toolbar of the workspaces' family without the toolbar panel's look and without controls.
#include "ui/BaseToolbar.h"

namespace lumivant {

class ClientToolbar : public BaseToolbar {
    Q_OBJECT
public:
    explicit ClientToolbar(QWidget* parent = nullptr);
};

} // namespace lumivant
