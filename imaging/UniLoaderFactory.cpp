/*
 * Picks the loader for a path by its file kind alone; nothing is opened until the caller runs
 * load.
 */
#include "imaging/FileKinds.h"
#include "imaging/UniLoader.h"
#include "imaging/UniLoader_LibRaw.h"
#include "imaging/UniLoader_MacosApi.h"
#include "imaging/UniLoader_Raster.h"

namespace lumivant {

std::unique_ptr<UniLoader> UniLoader::create(std::string path, EditSettings* settings, bool halfSize,
                                             bool prefer16bit) {
    // The path is moved only after the switch has read it.
    switch (imageFileKind(path)) {
    case kRasterFileKind:
        return std::make_unique<UniLoader_Raster>(std::move(path), settings, prefer16bit);
    case kRawFileKind:
        return std::make_unique<UniLoader_LibRaw>(std::move(path), settings, halfSize, prefer16bit);
    case kPlatformRawFileKind:
        // Neither halfSize nor prefer16bit reaches this loader.
        return std::make_unique<UniLoader_MacosApi>(std::move(path), settings);
    }
    // Reached only for a kind without a case above.
    return nullptr;
}

} // namespace lumivant
