#pragma once
// A left column of side panels, one shown at a time by the name a UI state field holds: an empty
// name hides the column, a name of no panel leaves it empty. No layout: each panel covers the whole
// column, the hidden one too, so that it has the right size when it is shown. Follows the UI state
// publications from its construction on (its panels are visible until the first one). The
// browser's column (FunctionPanel_Browser) and the editor's (FunctionPanel) are this column with
// their own panels, and classes of their own by name. GUI thread only.
#include "app/Subject.h"
#include "ui/widgets/PanelsByName.h"

#include <QWidget>

#include <initializer_list>
#include <map>
#include <string>
#include <utility>

namespace lumivant {

struct UIState;

class FunctionColumn : public QWidget {
public:
    // The UI state field that names the panel shown.
    using ShownName = const std::string& (*)(const UIState& state);

    FunctionColumn(QWidget* parent, ShownName shownName,
                   std::initializer_list<std::pair<const char*, QWidget*>> panels);
    ~FunctionColumn() override;

    // Adopts the panel under the name; a name already present keeps its first panel.
    void addPanel(const std::string& name, QWidget* panel);
    void updateFromUiState(const UIState& state);

    // By name: "Function Folders" before "Function Projects", "Function Presets" before "Function Snapshots".
    const std::map<std::string, QWidget*>& panels() const { return panels_.panels(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ShownName shownName_;
    rx::CompositeDisposable disposables_;
    PanelsByName panels_;
};

} // namespace lumivant
