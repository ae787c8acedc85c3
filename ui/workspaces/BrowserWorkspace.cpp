#include "ui/workspaces/BrowserWorkspace.h"

#include "ui/BrowserStatusBar.h"
#include "ui/lists/BrowserImageList.h"
#include "ui/organiser/FunctionPanel_Browser.h"
#include "ui/toolbars/BrowserToolbar.h"

#include <QBoxLayout>

namespace lumivant {

BrowserWorkspace::BrowserWorkspace(QWidget* parent)
    : BaseLayoutWorkspace(parent),
      toolbar_(new BrowserToolbar),
      functionPanel_(new FunctionPanel_Browser),
      imageList_(new BrowserImageList(nullptr)),
      statusBar_(new BrowserStatusBar) {
    toolbarRow()->addWidget(toolbar_);
    leftColumn()->addWidget(functionPanel_);
    centreColumn()->addWidget(imageList_);
    centreColumn()->addWidget(statusBar_);
    fixSidePanel(*functionPanel_);
    imageList_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

} // namespace lumivant
