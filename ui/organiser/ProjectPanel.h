#pragma once
// The browser's project panel: the "Projects" header over the list of catalog projects. Both
// follow the application state by themselves. GUI thread only.
#include <QWidget>

namespace lumivant {

class ProjectListView;
class ProjectTool;

class ProjectPanel : public QWidget {
    Q_OBJECT
public:
    explicit ProjectPanel(QWidget* parent = nullptr);

    ProjectTool* projectTool() const { return projectTool_; }
    ProjectListView* projectList() const { return projectList_; }

private:
    ProjectTool* projectTool_;
    ProjectListView* projectList_;
};

} // namespace lumivant
