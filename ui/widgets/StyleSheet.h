#pragma once
// The application's one style sheet: the resource ":/desktop.qss" with its variables substituted,
// held as one process-wide text that the application, the main window and every dialog apply.
// Widgets carry no styling code: they set the class, object names and dynamic properties that
// the sheet selects on. GUI thread only.
#include <QString>

class QWidget;

namespace lumivant {

// The finished sheet; empty until loadAppStyleSheet() ran, and empty after it when the resource
// could not be read (Qt's default look then).
const QString& appStyleSheet();

// Reads ":/desktop.qss" through readStyleSheetFile and replaces appStyleSheet() with the result.
void loadAppStyleSheet();

// The sheet in the file at `path`, substituted; "" (and the debug message
// "Failed to load QSS: <path>") when the file cannot be opened.
QString readStyleSheetFile(const QString& path);

// The variables block is the text between the first VARIABLES_BEGIN and the first VARIABLES_END
// after it; each of its lines "_var_<name> = <value>" defines a variable (a later line of the same
// name wins). Every whole-word use of a defined name anywhere in the sheet, the block included,
// is replaced by its value, names in ascending order. Without a block the sheet comes back
// unchanged, with the debug message "No VARIABLES_BEGIN/END section found in QSS".
QString substituteStyleSheetVariables(const QString& sheet);

// Sets the widget's "class" property, then its own style sheet, which makes Qt restyle it (and
// only it and its children) at once.
void setWidgetClassAndStyleSheet(QWidget* widget, const QString& className, const QString& styleSheet);

// Restyles the widget after a dynamic property the sheet selects on has changed (Qt does not
// notice property changes by itself): unpolish, then polish.
void repolish(QWidget* widget);

} // namespace lumivant
