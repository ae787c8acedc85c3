#pragma once
// The loader of camera raw files, through RawProcessor (LibRaw).
#include "imaging/RawProcessor.h"
#include "imaging/UniLoader.h"

#include <memory>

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
    void releaseSource() override;

protected:
    void loadPhase() override;
    void decodePhase() override;

private:
    std::unique_ptr<RawProcessor> processor;
    bool halfSizeRequested;
    bool halfSizeInUse = false;
    bool sourceReleased = false; // the next decode opens and unpacks the file again
    bool prefer16bit;
};

} // namespace lumivant
