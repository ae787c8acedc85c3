#include "session/ThumbnailLoadJobs.h"

namespace lumivant {

DetachedJobs& thumbnailLoadJobs() {
    // Lowered: loads are background work and yield the processor to the GUI thread. With eleven
    // raw decodes on two cores at the GUI thread's own priority, the GUI thread had a sixth of a
    // core and a scroll dropped frames.
    static DetachedJobs jobs("[Thumbuilder]", "Thumbnail load failed:", BackgroundWork::Priority::lowered);
    return jobs;
}

} // namespace lumivant
