#pragma once
// The editor's left column (ui/widgets/FunctionColumn.h): the presets panel or the snapshots
// panel, one shown at a time by the name in editor.panels.function. GUI thread only.
#include "ui/widgets/FunctionColumn.h"

namespace lumivant {

class FunctionPanel : public FunctionColumn {
    Q_OBJECT
public:
    explicit FunctionPanel(QWidget* parent = nullptr);
};

} // namespace lumivant
