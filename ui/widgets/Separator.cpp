/*
 * Builds a flat horizontal line that stretches in width; the caller gives it a parent or deletes
 * it.
 */
#include "ui/widgets/Separator.h"

#include <QFrame>

namespace lumivant {

QFrame* createSeparator() {
    auto* line = new QFrame();
    line->setObjectName(QStringLiteral("separator"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    line->setMaximumHeight(1);
    return line;
}

} // namespace lumivant
