#pragma once
// The cores this process may run on: those of its affinity (a `taskset` or a container's limit), at
// least one. What the background workers, the parallel loop and the kernel compilers count with.
namespace lumivant {

int processCores();

} // namespace lumivant
