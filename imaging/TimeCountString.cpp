#include "imaging/TimeCountString.h"

#include <chrono>

namespace lumivant {

std::string currentTimeCountString() {
    // The system clock counts from the Unix epoch in UTC; duration_cast truncates.
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count());
}

} // namespace lumivant
