#pragma once
// One row of the folder tree: a folder (or a volume) with its opener arrow and name, indented by
// its depth. The view owns the rows, inserts them into its one layout and keeps their children;
// a row only shows its state and reports clicks, and opens the folder menu for its folder.
#include "commands/MenuModel.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace lumivant {

class NameLabel;
class OpenLabel;

class DirTreeEntry : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 24;
    static constexpr int kIndent = 10; // per level

    DirTreeEntry(const std::string& path, int level);
    ~DirTreeEntry() override;

    // The definition of the folder menu every row opens; installed at start-up (the definitions
    // stand above the widgets). Without one a right click opens nothing.
    using ContextMenuDefinition = std::function<menu::MenuDefinition()>;
    static void setContextMenu(ContextMenuDefinition definition);

    const std::string& path() const { return path_; }
    int level() const { return level_; }
    bool isOpen() const { return open_; }
    bool isSelected() const { return selected_; }
    bool hasSubdirs() const { return hasSubdirs_; }
    const std::vector<DirTreeEntry*>& children() const { return children_; }
    OpenLabel* opener() const { return opener_; }
    NameLabel* nameLabel() const { return nameLabel_; }

    // Each stores its flag and refreshes the row.
    void setOpen(bool open);
    void setSelected(bool selected);
    void setHasSubdirs(bool hasSubdirs);
    // Shown instead of the last path element (volume rows); refreshed by the next setter.
    void setDisplayName(const std::string& name) { displayName_ = name; }
    const std::string& displayName() const { return displayName_; }

    void addChild(DirTreeEntry* child) { children_.push_back(child); }
    void clearChildren() { children_.clear(); }
    // Every row below this one, depth first: each child followed by its own descendants.
    std::vector<DirTreeEntry*> descendants() const;

signals:
    void openClicked(lumivant::DirTreeEntry* entry);
    void nameClicked(lumivant::DirTreeEntry* entry);
    void nameDoubleClicked(lumivant::DirTreeEntry* entry);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // The folder menu at the event's position, for this row's folder; the row is not selected.
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void updateAppearance();
    void updateStyleProperties();

    std::string path_;
    std::string displayName_;
    OpenLabel* opener_;
    NameLabel* nameLabel_;
    bool open_ = false;
    bool selected_ = false;
    bool hasSubdirs_ = false;
    int level_;
    std::vector<DirTreeEntry*> children_;
};

} // namespace lumivant
