#pragma once
// Speed paths that can be switched off from the environment for comparison runs
// (LUMIVANT_POINTWISE_RUNS=off and the like): on unless the variable says "off".
#include <cstdlib>
#include <string_view>

namespace lumivant {

inline bool switched_on_in_environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr || std::string_view(value) != "off";
}

} // namespace lumivant
