#pragma once
// The loader of raster files: JPEG, TIFF, PNG and every other non-raw path.
#include "imaging/UniLoader.h"

namespace lumivant {

// JPEG, TIFF, PNG (and every other non-raw path) through readRasterImage: sized from the header
// and refused above its pixel limit before decoding. The load phase reads the pixels and names
// the file's colour profile in the edit's source settings (takeSourceProfile, which converts
// a grey file's pixels through its grey profile; a CMYK file, converted while read, names the
// working space); the decode phase does nothing. A damaged file shown as far as it decodes is a
// warning().
class UniLoader_Raster : public UniLoader {
public:
    UniLoader_Raster(std::string path, EditSettings* settings, bool prefer16bit);

protected:
    void loadPhase() override;

private:
    // True when the file holds one grey channel.
    bool loadImage();
    void takeIccProfile(bool grey);

    bool prefer16bit;
    bool fromCmyk = false; // the last read converted CMYK inks into the working space
};

} // namespace lumivant
