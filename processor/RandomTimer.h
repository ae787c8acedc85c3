#pragma once
// The time value a noise stage draws for each launch, so that grain differs from render to render.

namespace lumivant {

// A uniform random number in [0, 1). Each thread draws from its own Mersenne twister, seeded once
// from the system's random device: render threads never share an engine.
float random_timer();

} // namespace lumivant
