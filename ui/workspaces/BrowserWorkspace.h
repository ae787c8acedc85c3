#pragma once
// The browser workspace: the browser's toolbar across the top, the folder or project panel on the
// left (250 pixels), the grid of images in the centre with the row of questions about the folder
// shown (taking room only while one stands) and the browser's status bar under it, and nothing on
// the right. GUI thread only.
#include "ui/workspaces/BaseLayoutWorkspace.h"

namespace lumivant {

class BrowserImageList;
class BrowserStatusBar;
class BrowserToolbar;
class FunctionPanel_Browser;
class NotificationRow;

class BrowserWorkspace : public BaseLayoutWorkspace {
    Q_OBJECT
public:
    explicit BrowserWorkspace(QWidget* parent = nullptr);

    BrowserToolbar* toolbar() const { return toolbar_; }
    FunctionPanel_Browser* functionPanel() const { return functionPanel_; }
    BrowserImageList* imageList() const { return imageList_; }
    BrowserStatusBar* statusBar() const { return statusBar_; }
    NotificationRow* questionRow() const { return questionRow_; }

private:
    BrowserToolbar* toolbar_;
    FunctionPanel_Browser* functionPanel_;
    BrowserImageList* imageList_;
    NotificationRow* questionRow_;
    BrowserStatusBar* statusBar_;
};

} // namespace lumivant
