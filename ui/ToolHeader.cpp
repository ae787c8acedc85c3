/*
 * Builds a tool's title bar and keeps its style properties in step with the expanded state. It
 * stores no expanded state itself: a press only emits clicked(), and the owner answers by calling
 * setExpanded(). The buttons and the switch are public members with no connections made here, so
 * the tool that uses them wires them and shows the hidden ones.
 */
#include "ui/ToolHeader.h"

#include "ui/widgets/IconButton.h"
#include "ui/widgets/StyleSheet.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>

namespace lumivant {

namespace {
constexpr int kHeaderHeight = 40;

IconButton* headerButton(const char* iconId, const QString& tooltip, bool checkable, bool visible) {
    auto* button = new IconButton("iconButton22", iconId);
    button->setToolTip(tooltip);
    button->setCheckable(checkable);
    // Only ever hide here: showing a widget that has no parent yet opens it as a window of its own,
    // which takes the focus from the main window until the header adopts it.
    if (!visible) {
        button->hide();
    }
    return button;
}

void repolishAndUpdate(QWidget* widget) {
    repolish(widget);
    widget->update();
}
} // namespace

ToolHeader::ToolHeader(StylingCode styling, bool collapsible, QWidget* parent)
    : QWidget(parent), arrowLabel(new QLabel), titleLabel(new QLabel(QStringLiteral("Tool header"))),
      cropButton(headerButton("cropButton", QStringLiteral("Crop"), true, false)),
      rotateButton(headerButton("rotateButton", QStringLiteral("Rotate 90 degrees"), true, false)),
      resetButton(headerButton("resetButton", QStringLiteral("Reset tool settings to the defaults"), false, true)),
      lockButton(headerButton("lockButton", QStringLiteral("Prevent applying Preset Settings"), true, false)),
      onOffSwitch(new QCheckBox), styling_(styling), rightBox_(new QHBoxLayout) {
    setFixedHeight(kHeaderHeight);
    arrowLabel->setObjectName(QStringLiteral("arrowLabel"));
    onOffSwitch->setToolTip(QStringLiteral("Tool On/Off"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignVCenter);

    auto* leftBox = new QHBoxLayout;
    leftBox->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    leftBox->setContentsMargins(8, 0, 0, 0);
    leftBox->setSpacing(8);
    leftBox->addWidget(arrowLabel);
    leftBox->addWidget(titleLabel);
    leftBox->addStretch();
    layout->addLayout(leftBox);

    rightBox_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rightBox_->setContentsMargins(0, 0, 0, 0);
    rightBox_->setSpacing(8);
    // This stretch is item 0 of the box and pushes the controls to the right edge;
    // addHeaderWidget() counts on its place.
    rightBox_->addStretch();
    for (QWidget* control : {static_cast<QWidget*>(cropButton), static_cast<QWidget*>(rotateButton),
                             static_cast<QWidget*>(resetButton), static_cast<QWidget*>(lockButton),
                             static_cast<QWidget*>(onOffSwitch)}) {
        rightBox_->addWidget(control);
    }
    layout->addLayout(rightBox_);

    // Done only after the layouts have made the label a child of the header, since showing a label
    // without a parent would open it as a window.
    arrowLabel->setVisible(collapsible);
    // A starting look only; Tool::init() later applies the saved state.
    setExpanded(true);
    setAttribute(Qt::WA_StyledBackground, true);
    setAutoFillBackground(true);
    setObjectName(QStringLiteral("toolHeader"));
}

void ToolHeader::setExpanded(bool expanded) {
    if (const QString position = positionName(styling_); !position.isEmpty()) {
        setProperty("position", position);
    }
    setProperty("expanded", expanded ? QStringLiteral("true") : QStringLiteral("false"));
    // Qt does not evaluate style sheet rules again when a dynamic property changes, so both
    // properties have to be set before the re-polish.
    repolishAndUpdate(this);
    repolishAndUpdate(arrowLabel);
}

// Index 1 is just after the stretch. Adding A and then B gives stretch, B, A, crop button.
void ToolHeader::addHeaderWidget(QWidget* widget) { rightBox_->insertWidget(1, widget); }

// Presses on the arrow or title arrive here too, because a plain QLabel passes them to its parent.
// The base handler is not called, so the event stays accepted and goes no further up.
void ToolHeader::mousePressEvent(QMouseEvent*) { emit clicked(); }

} // namespace lumivant
