/*
 * Starts Exiv2's XMP parser with one process-wide mutex as its lock.
 */
#include "profiles/XmpToolkit.h"

#include <exiv2/xmp_exiv2.hpp>

#include <mutex>

namespace lumivant::xmp {
namespace {

// Built at first use, so it exists before the parser is given its address. Being recursive, it
// lets a thread that already holds it lock it again.
std::recursive_mutex& toolkitMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

void lockUnlock(void* data, bool lock) {
    auto* mutex = static_cast<std::recursive_mutex*>(data);
    if (lock) {
        mutex->lock();
    } else {
        mutex->unlock();
    }
}

} // namespace

void ensureToolkitInitialised() {
    static std::once_flag once;
    std::call_once(once, [] { Exiv2::XmpParser::initialize(lockUnlock, &toolkitMutex()); });
}

} // namespace lumivant::xmp
