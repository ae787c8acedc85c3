#pragma once

namespace lumivant {

// The device pixel ratio given to widget images: that of the screen showing the main
// window, 2.0 while there is none.
double displayDevicePixelRatio();

} // namespace lumivant
