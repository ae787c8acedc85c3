#pragma once
// One favourite folder: its name over its full path. The path is the cell's identifier.
#include "ui/lists/BaseListItem.h"

#include <string>

class QLabel;

namespace lumivant {

class FavDirItem : public BaseListItem {
    Q_OBJECT
public:
    FavDirItem(QSize size, const std::string& path, QWidget* parent = nullptr);

    void showContextMenu(QContextMenuEvent* event) override;
    std::string identifier() const override { return path_; }

    QLabel& nameLabel() const { return *nameLabel_; }
    QLabel& pathLabel() const { return *pathLabel_; }

private:
    QLabel* nameLabel_;
    QLabel* pathLabel_;
    std::string path_;
};

} // namespace lumivant
