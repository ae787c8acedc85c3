#pragma once
#include "imaging/UniLoader.h"

namespace lumivant {

// JPEG, TIFF, PNG (and every non-raw path) through OpenCV. `load` reads the pixels and
// names the file's colour profile in the edit's source settings; `decode` does nothing.
class UniLoader_Raster : public UniLoader {
public:
    UniLoader_Raster(std::string path, EditSettings* settings, bool prefer16bit);

    void load() override;

private:
    void loadImage();
    void takeIccProfile();

    bool prefer16bit;
};

} // namespace lumivant
