#pragma once

namespace lumivant::bench {

// Keeps this process (and what it starts afterwards) on the first two cores it may use: the
// machine the desktop figures are stated for.
void keepToTwoCores();

} // namespace lumivant::bench
