#pragma once
// Device copies of the blurs' weight tables, one per command queue and content, kept for the
// process: a blur made or re-set for every render uploads the table of a radius once. Holds at
// most a few hundred small tables; beyond that it starts again.
#include <memory>
#include <vector>

namespace lumivant {

class MemoryHolder;

// The device copy of the values (null for none); the same holder for the same queue and values.
std::shared_ptr<MemoryHolder> weight_table(const void* command_queue, const std::vector<float>& values);

} // namespace lumivant
