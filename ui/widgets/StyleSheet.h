#pragma once
// The application's one style sheet: the resource ":/desktop.qss" with its variables substituted,
// held as one process-wide text. GUI thread only.
#include <QString>

namespace lumivant {

// The finished sheet; empty until loadAppStyleSheet() ran.
const QString& appStyleSheet();

// Reads ":/desktop.qss", substitutes its variables and stores the result. Throws
// std::runtime_error when the resource cannot be read.
void loadAppStyleSheet();

// The substitution alone: the definitions "_var_<name> = <value>" between VARIABLES_BEGIN and the
// first VARIABLES_END after it replace every use of "_var_<name>" in the text (a later
// definition of a name wins). Exposed for tests.
QString substituteStyleVariables(const QString& text);

} // namespace lumivant
