/*
 * Puts a header tool above a list in one column. The tool is made without a parent; adding it to
 * the panel's layout makes it the panel's child.
 */
#include "ui/organiser/ProjectPanel.h"

#include "ui/lists/ProjectListView.h"
#include "ui/organiser/PanelColumn.h"
#include "ui/organiser/ProjectTool.h"

#include <QVBoxLayout>

namespace lumivant {

ProjectPanel::ProjectPanel(QWidget* parent)
    : QWidget(parent), projectTool_(new ProjectTool(StylingCode::Single)), projectList_(nullptr) {
    QVBoxLayout* column = makePanelColumn(*this);
    projectTool_->init();
    projectList_ = new ProjectListView(this);
    column->addWidget(projectTool_);
    column->addWidget(projectList_);
}

} // namespace lumivant
