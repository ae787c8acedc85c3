/*
 * Copies the gate catalogue into a map keyed by the hash of each bundle's id, with a separate key
 * list that keeps catalogue order. gate_repository() builds the shared index on first use. Lookups
 * and tag filters then read it without a lock, which holds because nothing is written after the
 * build.
 */
#include "overscan/GateRepository.h"

#include "gpu/Hash.h"
#include "overscan/GateCatalogue.h"
#include "state/Overscan.h"

#include <algorithm>

namespace lumivant {

namespace impl {

std::shared_ptr<gate_repo_impl> gate_repo_impl::instance() {
    auto repository = std::make_shared<gate_repo_impl>();
    repository->build();
    return repository;
}

std::size_t gate_repo_impl::build() {
    std::call_once(built_, [this] {
        ids.clear();
        definitions.clear();
        for (const auto& bundle : gate_catalogue()) {
            const auto key = fnv1a_hash(bundle.id);
            definitions[key] = std::make_shared<const OverscanBundleDefinition>(bundle);
            ids.push_back(key);
        }
    });
    return ids.size();
}

std::shared_ptr<const OverscanBundleDefinition> gate_repo_impl::find(std::uint64_t key) const {
    const auto found = definitions.find(key);
    return found == definitions.end() ? nullptr : found->second;
}

std::vector<std::uint64_t> gate_repo_impl::filter(const std::vector<std::int32_t>& tags) const {
    if (tags.empty()) {
        return ids;
    }
    std::vector<std::uint64_t> keys;
    // The walk goes over ids because the map would give the keys in hash order; any_of stops at
    // the first shared tag, so a bundle with two matching tags is listed once.
    for (const auto key : ids) {
        const auto bundle = find(key);
        if (bundle && std::ranges::any_of(tags, [&](std::int32_t tag) {
                return std::ranges::find(bundle->tags, tag) != bundle->tags.end();
            })) {
            keys.push_back(key);
        }
    }
    return keys;
}

std::uint64_t gate_repo_impl::default_gate_key() {
    // Hashed the same way as in build(), so find() can take the result.
    return fnv1a_hash(std::string(states::defaultGateId));
}

} // namespace impl

GateRepository& gate_repository() {
    static GateRepository repository(impl::gate_repo_impl::instance());
    return repository;
}

} // namespace lumivant
