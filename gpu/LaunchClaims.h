#pragma once
// Kernel compiles shared between processes. A driver that compiles each kernel at its first launch
// of a work-group size (PoCL) does so on one core per process; several processes that run the same
// launches into one driver cache folder compile side by side when each launch of a new kernel and
// work-group size runs in only one of them. Once a process claims in a folder, every such launch
// runs once, where it is claimed first: the process that creates its claim file (O_EXCL) runs it
// and waits for it, so its compile has ended before the process goes on; the others, and that
// process at the launch's next turn, skip it (their images keep whatever they held). For the
// helper processes that compile the first renders' kernels (session/KernelChildren.h), never for a
// process whose pictures count. Thread-safe.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace lumivant::launch_claims {

// From now on launches are claimed in the folder (created beforehand by the caller).
void claim_in(const std::filesystem::path& folder);
// Launches are claimed in this process.
bool active();
// True when the launch is to run: nothing is claimed in this process, or this process takes the
// claim of the kernel at this work-group size now (nobody held it).
bool claimed(std::uint64_t program_key, const std::string& kernel, const std::size_t local[3]);

} // namespace lumivant::launch_claims
