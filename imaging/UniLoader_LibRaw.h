#pragma once
// The loader of camera raw files, through RawProcessor (LibRaw).
#include "imaging/RawProcessor.h"
#include "imaging/UniLoader.h"

#include <memory>
#include <mutex>

struct LumRawSettings;

namespace lumivant {

// The processing parameters for the user's raw settings: defaults, then half size, output
// bits, both gain triples, and the white-balance flag that the mode "camera" or "auto" names.
RawProcessingParams makeRawProcessingParams(const LumRawSettings& raw, bool halfSize, bool prefer16bit);

// Camera raw files through RawProcessor. `load` opens and unpacks (and decides on half size
// when it was requested), `decode` processes with the edit's raw settings into BGR. A
// half-size decode is doubled with nearest-neighbour, so the quick image has the full
// image's pixel size.
class UniLoader_LibRaw : public UniLoader {
public:
    UniLoader_LibRaw(std::string path, EditSettings* settings, bool halfSizeRequested, bool prefer16bit);
    ~UniLoader_LibRaw() override;

    bool isReduced() const override; // the image was decoded at half size
    void releaseImage() override { decodedImage.release(); } // each decode makes them from the sensor data
    // Shares this loader's processor, its sensor data unpacked: the two loaders' decodes take
    // turns on it (the processor serves one thread at a time).
    std::unique_ptr<UniLoader> fullSizeLoader(EditSettings* settings) const override;

protected:
    void loadPhase() override;
    void decodePhase() override;

private:
    // The processor with the file unpacked, and the turn of the loaders that decode from it.
    struct KeptRaw;
    UniLoader_LibRaw(std::string path, EditSettings* settings, bool prefer16bit, std::shared_ptr<KeptRaw> kept);

    std::shared_ptr<KeptRaw> kept;
    bool loadedByOther = false; // the data came unpacked from the reduced loader: load reads nothing
    bool halfSizeRequested;
    bool halfSizeInUse = false;
    bool prefer16bit;
};

} // namespace lumivant
