#include "ui/widgets/ThumbnailLoadLane.h"

#include <QWidget>

namespace lumivant {

namespace {
std::shared_ptr<BackgroundLane> makeLane() {
    // Leaves at its end: a load holds copies of what it reads, and the exit still waits for it.
    return std::make_shared<BackgroundLane>("[Thumbuilder] load", BackgroundLane::Kind::newestWinsPerKey,
                                            BackgroundLane::End::leaves, BackgroundWork::program(),
                                            BackgroundWork::Priority::lowered);
}
} // namespace

ThumbnailLoadLane::ThumbnailLoadLane() : loads_(makeLane()) {}

ThumbnailLoadLane::~ThumbnailLoadLane() = default;

std::shared_ptr<BackgroundLane> ThumbnailLoadLane::of(const QWidget& cell) {
    for (const QWidget* widget = cell.parentWidget(); widget != nullptr; widget = widget->parentWidget()) {
        if (const auto* list = dynamic_cast<const ThumbnailLoadLane*>(widget)) return list->loads_;
    }
    // Never destroyed: a cell outside any list may outlive every static.
    static const auto* const program = new std::shared_ptr<BackgroundLane>(makeLane());
    return *program;
}

} // namespace lumivant
