#pragma once
// The browser's left column (ui/widgets/FunctionColumn.h): the folder panel and the project panel,
// one shown at a time by the name in browser.panels.function. GUI thread only.
#include "ui/widgets/FunctionColumn.h"

namespace lumivant {

class FunctionPanel_Browser : public FunctionColumn {
    Q_OBJECT
public:
    explicit FunctionPanel_Browser(QWidget* parent = nullptr);
};

} // namespace lumivant
