#include "session/ThumbnailLoadJobs.h"

namespace lumivant {

DetachedJobs& thumbnailLoadJobs() {
    static DetachedJobs jobs("[Thumbuilder]", "Thumbnail load failed:", DetachedJobs::Runs::pool);
    return jobs;
}

} // namespace lumivant
