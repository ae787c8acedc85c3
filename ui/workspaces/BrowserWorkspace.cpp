/*
 * Creates the browser's parts as children of the workspace, then hands them to the rows and
 * columns BaseLayoutWorkspace has already built. The right column stays empty and so takes no
 * width from the centre.
 */
#include "ui/workspaces/BrowserWorkspace.h"

#include "ui/BrowserStatusBar.h"
#include "ui/NotificationRow.h"
#include "ui/lists/BrowserImageList.h"
#include "ui/organiser/FunctionPanel_Browser.h"
#include "ui/toolbars/BrowserToolbar.h"

#include <QBoxLayout>

namespace lumivant {

BrowserWorkspace::BrowserWorkspace(QWidget* parent)
    // Each part made in place (a part that changes parents has its subtree polished again).
    : BaseLayoutWorkspace(parent),
      toolbar_(new BrowserToolbar(this)),
      functionPanel_(new FunctionPanel_Browser(this)),
      imageList_(new BrowserImageList(this)),
      questionRow_(new NotificationRow(this)),
      statusBar_(new BrowserStatusBar(this)) {
    toolbarRow()->addWidget(toolbar_);
    leftColumn()->addWidget(functionPanel_);
    // The order of these three calls is the order on screen, from top to bottom.
    centreColumn()->addWidget(imageList_);
    centreColumn()->addWidget(questionRow_);
    centreColumn()->addWidget(statusBar_);
    fixSidePanel(*functionPanel_);
    imageList_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

} // namespace lumivant
