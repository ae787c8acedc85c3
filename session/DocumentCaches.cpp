/*
 * Passes one call on to each cache that outlives a render; a new cache of that kind needs its line
 * here.
 */
#include "session/DocumentCaches.h"

#include "processor/NoiseTileCache.h"
#include "processor/PointwiseCubeCache.h"
#include "profiles/CameraProfileCache.h"
#include "profiles/FilmProfileCache.h"

namespace lumivant {

void release_document_caches() {
    FilmProfileCache::instance().release_all();
    CameraProfileCache::instance().release_all();
    processor::release_baked_cubes();
    release_noise_tiles();
}

} // namespace lumivant
