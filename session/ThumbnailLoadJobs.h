#pragma once
// The jobs that load thumbnails of image files (browser, film strip, snapshots). They read the
// catalog and the metadata cache, so the quit path waits for them before those go.
#include "session/DetachedJobs.h"

namespace lumivant {

// Process-wide; any thread.
DetachedJobs& thumbnailLoadJobs();

} // namespace lumivant
