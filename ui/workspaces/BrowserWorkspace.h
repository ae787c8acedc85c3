#pragma once
// The browser workspace: the browser's toolbar across the top, the folder or project panel on the
// left (250 pixels), the grid of images with the browser's status bar under it in the centre, and
// nothing on the right. GUI thread only.
#include "ui/workspaces/BaseLayoutWorkspace.h"

namespace lumivant {

class BrowserImageList;
class FunctionPanel_Browser;

class BrowserWorkspace : public BaseLayoutWorkspace {
    Q_OBJECT
public:
    explicit BrowserWorkspace(QWidget* parent = nullptr);

    FunctionPanel_Browser* functionPanel() const { return functionPanel_; }
    BrowserImageList* imageList() const { return imageList_; }

private:
    FunctionPanel_Browser* functionPanel_;
    BrowserImageList* imageList_;
};

} // namespace lumivant
