#pragma once
// One catalog project: its name over its image count ("Empty project", "1 Image", "n Images").
// A double click runs the project edit command for it. The project id is the cell's identifier.
#include "ui/lists/BaseListItem.h"

#include <string>

class QLabel;

namespace lumivant {

class ProjectItem : public BaseListItem {
    Q_OBJECT
public:
    ProjectItem(QSize size, const std::string& name, const std::string& projectId, QWidget* parent = nullptr);

    void showContextMenu(QContextMenuEvent* event) override;
    std::string identifier() const override { return projectId_; }

    void setName(const std::string& name);
    void setCount(int count);
    int entryCount() const { return entryCount_; }
    // The count as the cell shows it.
    static QString countText(int count);

    QLabel& nameLabel() const { return *nameLabel_; }
    QLabel& countLabel() const { return *countLabel_; }

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QLabel* nameLabel_;
    QLabel* countLabel_;
    std::string projectId_;
    int entryCount_ = 0;
};

} // namespace lumivant
