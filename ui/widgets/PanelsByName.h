#pragma once
// A side column's panels kept by name: one shown at a time by the name a UI state field holds, the
// column hidden for the empty name and left empty for a name of no panel. The panels have no
// layout: each covers the whole column, the hidden ones too, so that a panel has the right size
// when it is shown. Used by the browser's and the editor's left columns. GUI thread only.
#include <QSize>

#include <map>
#include <string>

class QWidget;

namespace lumivant {

class PanelsByName {
public:
    // Adopts the panel into the column under the name; a name already present keeps its first
    // panel (the second stays owned by the column, hidden).
    void add(QWidget& column, const std::string& name, QWidget* panel);
    // Shows the panel of the name alone, and the column unless the name is empty.
    void showNamed(QWidget& column, const std::string& name) const;
    // Every panel, shown or hidden, fixed to the column's size.
    void fitTo(QSize size) const;

    // By name: "Function Folders" before "Function Projects", "Function Presets" before "Function Snapshots".
    const std::map<std::string, QWidget*>& panels() const { return panels_; }

private:
    std::map<std::string, QWidget*> panels_;
};

// Draws the style sheet's background and border rules of a plain QWidget subclass, which Qt
// leaves undrawn; called from the subclass's paintEvent.
void paintStyledBackground(QWidget& widget);

} // namespace lumivant
