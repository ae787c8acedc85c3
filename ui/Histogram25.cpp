/*
 * Puts a HistogramInspector, parented to the base class's body(), into the titled frame with its
 * hide command.
 */
#include "ui/Histogram25.h"

#include "commands/CommandKeys.h"
#include "ui/views/HistogramInspector.h"

namespace lumivant {

Histogram25::Histogram25(QWidget* parent) : Tool25(parent), inspector_(new HistogramInspector(body())) {
    fillFrame(QStringLiteral("Histogram"), inspector_, ck::editor::view::HideHistogram);
}

} // namespace lumivant
