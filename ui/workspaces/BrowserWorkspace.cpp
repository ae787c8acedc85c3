#include "ui/workspaces/BrowserWorkspace.h"

#include "ui/lists/BrowserImageList.h"
#include "ui/organiser/FunctionPanel_Browser.h"

#include <QBoxLayout>

namespace lumivant {

BrowserWorkspace::BrowserWorkspace(QWidget* parent)
    : BaseLayoutWorkspace(parent), functionPanel_(new FunctionPanel_Browser), imageList_(new BrowserImageList(nullptr)) {
    leftColumn()->addWidget(functionPanel_);
    centreColumn()->addWidget(imageList_);
    fixSidePanel(*functionPanel_);
    imageList_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

} // namespace lumivant
