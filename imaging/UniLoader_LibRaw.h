#pragma once
// The loader of camera raw files, through RawProcessor (LibRaw).
#include "imaging/DecodeBudget.h"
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
// image's pixel size (a preview's is not where it covers the preview size as it is). Each decode reserves what the library takes from the decode budget
// (RawDecodeMemory.h): it waits while other decodes hold the room, and a file that does not fit
// even alone is refused ("Image too large to decode").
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

    int repeatOf(const RawLayout& layout, bool halfSize) const;
    std::uint64_t processBytes(const RawLayout& layout, bool halfSize) const;

    std::shared_ptr<KeptRaw> kept;
    // The load's reservation of the sensor data and the first decode, given back when that decode
    // ends (the sensor data is then the open image's, counted by its road) or with the loader.
    DecodeBudget::Reservation held;
    bool loadedByOther = false; // the data came unpacked from the reduced loader: load reads nothing
    bool halfSizeRequested;
    bool halfSizeInUse = false;
    bool prefer16bit;
};

} // namespace lumivant
