#pragma once
// What a program without a window needs before it films the product's looks: the user's settings
// read and never written (they name the device and the raw switches; a save at exit included), the
// core assets, and `productState` (the product's default state, from the floor that defines it) as
// the session's. The gate and damage artwork is decoded on first use, so a look without gates or
// damage never pays for it. Once, on the main thread, before any device work.
#include "state/State.h"

#include <functional>

namespace lumivant {

void startHeadlessServices(std::function<State()> productState);

} // namespace lumivant
