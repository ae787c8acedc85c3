#pragma once
// The loader that hands raw files to the platform's own decoder (none on Linux).
#include "imaging/UniLoader.h"

namespace lumivant {

// Camera raw files handed to the platform's own raw decoder. Both phases run the decoder;
// on Linux it returns nothing and each phase logs a warning.
class UniLoader_MacosApi : public UniLoader {
public:
    UniLoader_MacosApi(std::string path, EditSettings* settings);

protected:
    void loadPhase() override;
    void decodePhase() override;

private:
    void decodeWithPlatform();
};

} // namespace lumivant
