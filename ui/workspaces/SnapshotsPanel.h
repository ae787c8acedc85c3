#pragma once
// The editor's snapshots panel: the snapshots header over the list of the current image's
// snapshots, stacked from the top 4 pixels apart, the panel no larger than they need. GUI thread
// only.
#include <QWidget>

namespace lumivant {

class SnapshotList;
class SnapshotsTool;

class SnapshotsPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 4;

    explicit SnapshotsPanel(QWidget* parent = nullptr);

    SnapshotsTool* snapshotsTool() const { return snapshotsTool_; }
    SnapshotList* snapshotList() const { return snapshotList_; }

private:
    SnapshotsTool* snapshotsTool_;
    SnapshotList* snapshotList_;
};

} // namespace lumivant
