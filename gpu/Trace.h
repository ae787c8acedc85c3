#pragma once
// The GPU library's diagnostic output. Profile caches describe their loads and failures here;
// the lines go nowhere, so the calls cost only their arguments.
namespace lumivant {

inline void trace_hook(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void trace_hook(const char*, ...) {}

} // namespace lumivant
