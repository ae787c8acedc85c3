#pragma once
// Exiv2's XMP toolkit, started once per process with a lock function and never shut down:
// profile files and image metadata are decoded on several threads at once, and shutting the
// toolkit down between decodes would pull it from under a concurrent one.

namespace lumivant::xmp {

// Safe to call from any thread, any number of times; the first call starts the toolkit.
void ensureToolkitInitialised();

} // namespace lumivant::xmp
