#pragma once
// The command queue every GPU benchmark runs on.

namespace lumivant::bench {

// The default command queue of a device pool made once per process, with compiled programs kept
// in a folder of the temporary directory so that a second run skips the build. Throws when no
// OpenCL device exists.
const void* benchQueue();
// Another queue of the bench queue's device and context (for a second thread), taken anew on each
// call and kept until exit.
const void* anotherBenchQueue();

} // namespace lumivant::bench
