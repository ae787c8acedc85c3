#include "ui/toolbars/ClientToolbar.h"

namespace lumivant {

// An empty class leaves the sheet's toolbarPanel rule out.
ClientToolbar::ClientToolbar(QWidget* parent) : BaseToolbar(parent) { setProperty("class", QString()); }

} // namespace lumivant
