#include "session/ThumbnailLoadJobs.h"

namespace lumivant {

DetachedJobs& thumbnailLoadJobs() {
    static DetachedJobs jobs("[Thumbuilder]", "Thumbnail load failed:");
    return jobs;
}

} // namespace lumivant
