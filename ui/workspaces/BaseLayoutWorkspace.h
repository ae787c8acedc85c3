#pragma once
// The frame every workspace shares: a toolbar row across the top and, 6 pixels below it, a row of
// three columns (left side panel, centre, right side panel) with 6 pixels between them and at the
// left and right edges; the centre column keeps 6 pixels at its bottom. The concrete workspaces
// fill the four places.
#include <QWidget>

class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace lumivant {

class BaseLayoutWorkspace : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 6;
    // The fixed width of a side panel.
    static constexpr int kSidePanelWidth = 250;

    explicit BaseLayoutWorkspace(QWidget* parent = nullptr);

    QVBoxLayout* mainLayout() const { return mainLayout_; }
    QHBoxLayout* toolbarRow() const { return toolbarRow_; }
    QHBoxLayout* columnsRow() const { return columnsRow_; }
    QVBoxLayout* leftColumn() const { return leftColumn_; }
    QVBoxLayout* centreColumn() const { return centreColumn_; }
    QVBoxLayout* rightColumn() const { return rightColumn_; }

protected:
    // A side panel of a column: 250 pixels wide, as tall as the column.
    static void fixSidePanel(QWidget& panel);

private:
    QVBoxLayout* mainLayout_;
    QHBoxLayout* toolbarRow_;
    QHBoxLayout* columnsRow_;
    QVBoxLayout* leftColumn_;
    QVBoxLayout* centreColumn_;
    QVBoxLayout* rightColumn_;
};

} // namespace lumivant
