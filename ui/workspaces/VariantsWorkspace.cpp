/*
 * Puts the variants toolbar and list into the frame from BaseLayoutWorkspace.
 */
#include "ui/workspaces/VariantsWorkspace.h"

#include "ui/variants/VariantsList.h"
#include "ui/variants/VariantsToolbar.h"

#include <QBoxLayout>

namespace lumivant {

VariantsWorkspace::VariantsWorkspace(QWidget* parent) : BaseLayoutWorkspace(parent) {
    // Made without a parent; addWidget() below hands both widgets to the workspace.
    toolbar_ = new VariantsToolbar(nullptr);
    list_ = new VariantsList(nullptr);
    toolbarRow()->addWidget(toolbar_);
    centreColumn()->addWidget(list_);
    list_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

} // namespace lumivant
