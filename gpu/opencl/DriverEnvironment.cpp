#include "gpu/opencl/DriverEnvironment.h"

#include "app/UserEnvironment.h"

#include <cstdlib>

namespace lumivant::opencl {

std::string work_group_method(const char* named) {
    return named != nullptr && *named != '\0' ? std::string(named) : std::string(kWorkGroupMethod);
}

const DriverCacheFolder& prepare_driver_environment() {
    // Set once: later calls (threads may run by then) only read.
    static const std::string method = [] {
        std::string chosen = work_group_method(std::getenv(kWorkGroupMethodVariable));
        setOwnVariable(kWorkGroupMethodVariable, chosen);
        return chosen;
    }();
    return ensure_driver_cache_folder();
}

} // namespace lumivant::opencl
