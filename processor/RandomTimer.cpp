#include "processor/RandomTimer.h"

#include <cmath>
#include <random>

namespace lumivant {

float random_timer() {
    thread_local std::mt19937 engine{std::random_device{}()};
    thread_local std::uniform_real_distribution<double> distribution(0.0, 1.0);
    // A double just below 1 rounds up to 1.0f: keep the float below 1.
    return std::fmin(static_cast<float>(distribution(engine)), std::nextafter(1.0f, 0.0f));
}

} // namespace lumivant
