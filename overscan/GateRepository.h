#pragma once
// The process-wide index of the gate catalogue: bundles keyed by the FNV-1a hash of their id, keys
// in catalogue order, the default gate, and a tag filter. Include "overscan/GateCatalogue.h" to read
// a bundle found here.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace lumivant {

struct OverscanBundleDefinition;

namespace impl {

class gate_repo_impl {
public:
    // A new repository, already built.
    static std::shared_ptr<gate_repo_impl> instance();

    // Fills the repository from the catalogue and returns the number of keys (7). The catalogue
    // never changes, so only the first call fills; later calls return the count without touching the
    // map that render threads may be reading.
    std::size_t build();

    // The bundle of `key`, or an empty pointer. Never changes the repository.
    std::shared_ptr<const OverscanBundleDefinition> find(std::uint64_t key) const;

    // All keys in catalogue order for an empty list; otherwise the keys of the bundles that carry
    // one of the tags, each once, in catalogue order.
    std::vector<std::uint64_t> filter(const std::vector<std::int32_t>& tags) const;

    // The key of "film_gates_academy_super_35mm_137".
    static std::uint64_t default_gate_key();

private:
    std::once_flag built_;
    std::vector<std::uint64_t> ids;
    std::map<std::uint64_t, std::shared_ptr<const OverscanBundleDefinition>> definitions;
};

} // namespace impl

// The repository object: a shared owner of the one impl, whose operations it forwards.
class GateRepository {
public:
    explicit GateRepository(std::shared_ptr<impl::gate_repo_impl> impl) : impl_(std::move(impl)) {}
    impl::gate_repo_impl* operator->() const { return impl_.get(); }
    impl::gate_repo_impl& operator*() const { return *impl_; }
    const std::shared_ptr<impl::gate_repo_impl>& get() const { return impl_; }

private:
    std::shared_ptr<impl::gate_repo_impl> impl_;
};

// The process-wide repository, created and built on first use (thread-safe).
GateRepository& gate_repository();

} // namespace lumivant
