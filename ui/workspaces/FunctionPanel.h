#pragma once
// The editor's left column: the presets panel or the snapshots panel, one shown at a time by the
// name in editor.panels.function; an empty name hides the column, a name of no panel leaves it
// empty. No layout: each panel covers the whole column, the hidden one too. Follows the UI state
// publications from its construction on (both panels are visible until the first one). GUI
// thread only.
#include "app/Subject.h"
#include "ui/widgets/PanelsByName.h"

#include <QWidget>

#include <map>
#include <string>

namespace lumivant {

struct UIState;

class FunctionPanel : public QWidget {
    Q_OBJECT
public:
    explicit FunctionPanel(QWidget* parent = nullptr);
    ~FunctionPanel() override;

    // Adopts the panel under the name; a name already present keeps its first panel.
    void addPanel(const std::string& name, QWidget* panel);
    void updateFromUiState(const UIState& state);

    // By name, so "Function Presets" comes before "Function Snapshots".
    const std::map<std::string, QWidget*>& panels() const { return panels_.panels(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    rx::CompositeDisposable disposables_;
    PanelsByName panels_;
};

} // namespace lumivant
