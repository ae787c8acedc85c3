/*
 * Gives the constant 2.0; no screen is asked here.
 */
#include "imaging/DisplayScale.h"

namespace lumivant {

double displayDevicePixelRatio() {
    return 2.0;
}

} // namespace lumivant
