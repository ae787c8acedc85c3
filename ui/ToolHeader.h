#pragma once
// The header bar of a side-panel tool: an arrow (collapsible tools only), the title, then at the
// right edge the optional crop, rotate, reset and lock buttons and the on/off switch. A press of
// any mouse button on the bar itself (not on one of its controls) emits clicked(). The style
// sheet draws it from "position" and "expanded". GUI thread only.
#include "ui/StylingCode.h"

#include <QWidget>

class QCheckBox;
class QHBoxLayout;
class QLabel;

namespace lumivant {

class IconButton;

class ToolHeader : public QWidget {
    Q_OBJECT
public:
    // Every argument has a default, so the meta-type system can build one.
    explicit ToolHeader(StylingCode styling = StylingCode::Single, bool collapsible = true, QWidget* parent = nullptr);

    // "position" from the styling and "expanded" as "true"/"false", then the header and its
    // arrow are re-polished so the sheet's look follows.
    void setExpanded(bool expanded);
    // Before every built-in button; a later widget stands left of an earlier one.
    void addHeaderWidget(QWidget* widget);

    StylingCode styling() const { return styling_; }

    QLabel* arrowLabel;
    QLabel* titleLabel;
    IconButton* cropButton;
    IconButton* rotateButton;
    IconButton* resetButton;
    IconButton* lockButton;
    QCheckBox* onOffSwitch;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    StylingCode styling_;
    QHBoxLayout* rightBox_;
};

} // namespace lumivant
