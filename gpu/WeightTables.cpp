/*
 * Looks up a device buffer by command queue and content hash, confirms a hit by comparing the full
 * values, and uploads on a miss, all under one process-wide mutex, so simultaneous requests for
 * equal tables share one upload.
 */
#include "gpu/WeightTables.h"

#include "gpu/Hash.h"
#include "gpu/MemoryHolder.h"

#include <map>
#include <mutex>
#include <tuple>

namespace lumivant {

namespace {

constexpr std::size_t kMaxTables = 512;

struct Table {
    std::vector<float> values;
    std::shared_ptr<MemoryHolder> memory;
};

struct Tables {
    std::mutex mutex;
    // A multimap, because different contents with the same hash must coexist under one key.
    std::multimap<std::tuple<const void*, std::uint64_t>, Table> by_key;
};

Tables& tables() {
    static Tables* instance = new Tables(); // never destroyed: no buffer is released after the driver
    return *instance;
}

} // namespace

std::shared_ptr<MemoryHolder> weight_table(const void* command_queue, const std::vector<float>& values) {
    if (values.empty()) return nullptr;
    const auto key = std::make_tuple(command_queue, fnv1a_hash(values.data(), values.size() * sizeof(float)));
    auto& t = tables();
    std::lock_guard lock(t.mutex);
    const auto [first, last] = t.by_key.equal_range(key);
    for (auto it = first; it != last; ++it)
        if (it->second.values == values) return it->second.memory;
    // Clearing drops just the cache's references; a holder still used elsewhere lives on through
    // its shared_ptr.
    if (t.by_key.size() >= kMaxTables) t.by_key.clear();
    auto memory = MemoryHolder::Make(command_queue, values.data(), values.size() * sizeof(float), 1);
    t.by_key.emplace(key, Table{values, memory});
    return memory;
}

} // namespace lumivant
