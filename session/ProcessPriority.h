#pragma once
// Lowering the priority of a whole process, such as a helper whose remaining work matters less than
// the work of its siblings. Linux keeps a nice value per thread: each thread of the process is
// lowered, and a thread it starts later takes the value of the thread that starts it.
#include <sys/types.h>

namespace lumivant {

// Raises the nice value of every thread of the process to `nice` where it is lower (raising it
// takes no privilege); a thread already nicer keeps its own. False when the process's threads
// could not be listed or one of them could not be lowered (it may have ended meanwhile).
bool lowerProcessPriority(pid_t pid, int nice);

} // namespace lumivant
