#pragma once
// One cell of the editor's snapshot list: the current image's preview made with the snapshot's
// stored edit, rendered with that edit over it, and the snapshot's creation time below. Its
// identifier is the snapshot id. A snapshot whose edit cannot be read shows the default edit; one
// whose row cannot be read shows "Snapshot" for its date.
#include "state/EditSettings.h"
#include "ui/lists/BaseListItem.h"

#include <memory>
#include <string>

class QLabel;

namespace lumivant {

class DeferredImage_Loaded;
class DeferredImage_Rendered;

class SnapshotItem : public BaseListItem {
    Q_OBJECT
public:
    static constexpr int kCornerRadius = 7;
    static constexpr int kDateMargin = 4;

    SnapshotItem(const std::string& snapshotId, QSize size, QWidget* parent = nullptr);
    ~SnapshotItem() override;

    void showContextMenu(QContextMenuEvent* event) override;
    std::string identifier() const override { return snapshotId_; }

    // Feeds the rendered picture with the loaded preview and the snapshot's film state.
    void refreshRendered();

    // The creation time as the cell shows it: local time, "dd-MM-yyyy hh:mm".
    static QString dateText(std::int64_t createdAt);

    const EditSettings& editSettings() const { return editSettings_; }
    DeferredImage_Loaded& loadedImage() const { return *loadedImage_; }
    DeferredImage_Rendered& renderedImage() const { return *renderedImage_; }
    QLabel& dateLabel() const { return *dateLabel_; }

private:
    EditSettings editSettings_;
    std::string snapshotId_;
    // Destroyed before the base's subscriptions.
    std::unique_ptr<DeferredImage_Loaded> loadedImage_;
    std::unique_ptr<DeferredImage_Rendered> renderedImage_;
    QLabel* dateLabel_ = nullptr;
};

} // namespace lumivant
