// Every benchmark program allocates images as the application does: large matrices on huge pages.
#include "imaging/LargeMatAllocator.h"

namespace {
const bool installed = [] {
    lumivant::install_large_mat_allocator();
    return true;
}();
} // namespace
