#pragma once
// The lane a list's thumbnail cells load their pictures on: one lowered lane per list, newest-wins
// per cell, so a cell's new request overtakes only its own older one, a cell that leaves the view
// withdraws its request, and the cells' loads run side by side on the lowered workers in the order
// the cells asked. A list holds one (BaseListView derives from it); a cell finds the nearest list it
// sits in, and a cell in none (a single picture of a tool) the program's own lane.
#include "app/BackgroundWork.h"

#include <memory>

class QWidget;

namespace lumivant {

class ThumbnailLoadLane {
public:
    ThumbnailLoadLane();
    virtual ~ThumbnailLoadLane();
    ThumbnailLoadLane(const ThumbnailLoadLane&) = delete;
    ThumbnailLoadLane& operator=(const ThumbnailLoadLane&) = delete;

    // GUI thread. A cell holds it weakly: the list may go first, its loads withdrawn with it.
    static std::shared_ptr<BackgroundLane> of(const QWidget& cell);

private:
    std::shared_ptr<BackgroundLane> loads_;
};

} // namespace lumivant
