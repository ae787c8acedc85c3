#pragma once
// The process-wide store of fitted gate artwork for the overscan stage: for the current gate bundle
// and Overscan settings it hands out, per render, one take of the gate frame (fitted to the
// picture, mirrored and defocused as asked, cut into four side pieces) and perforation strips
// fitted to a side's height and softened. Takes and strips are drawn at random (never the same one
// twice in a row) from one engine seeded once per run. Results are kept per queue, take, target
// size and fitting mode until the gate or a setting changes, within a byte bound (least recently
// used first out); a result handed out stays valid while its holder keeps it.
#include "gpu/TextureDesc.h"
#include "overscan/ByteBoundedCache.h"
#include "state/Overscan.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <tuple>

namespace lumivant {

struct OverscanBundleDefinition;
class TextureHolder;

// One fitted gate frame cut into its sides: the description of the uncut frame, the left and right
// quarters at full height, and the middle half of the columns of the top and bottom quarters.
struct OverscanSplit {
    TextureDesc desc;
    std::shared_ptr<TextureHolder> left;
    std::shared_ptr<TextureHolder> right;
    std::shared_ptr<TextureHolder> top;
    std::shared_ptr<TextureHolder> bottom;
};

// One fitted perforation strip.
struct PerfSplit {
    std::shared_ptr<TextureHolder> texture;
};

namespace impl {

class gates_cache {
public:
    // Three fitted frames of a 6000-pixel-wide picture.
    static constexpr std::uint64_t kDefaultByteLimit = std::uint64_t{768} << 20;

    // The one cache of the process, made on first use (thread-safe).
    static const std::shared_ptr<gates_cache>& instance();

    // Empties the cache when the bundle's id differs from the current one's.
    void set_gate(std::shared_ptr<const OverscanBundleDefinition> gate);
    // Empties the cache unless the section equals the current one (the section's equality).
    void set_overscan(const states::Overscan& overscan);

    // A take of the current shape fitted to `target` (fit_height: to its height, keeping the
    // take's aspect; else to its width times the Overscan scale); empty when nothing can be made.
    std::shared_ptr<OverscanSplit> next_frame(const void* queue, const TextureDesc& target, bool fit_height);
    // A strip of the current set (negative for perforation mode 0, positive otherwise).
    std::shared_ptr<PerfSplit> next_perforation(const void* queue, const TextureDesc& target, bool fit_height);

    // The most device bytes the kept results may hold; results over it are dropped least recently
    // used first (the one just made always stays).
    void set_byte_limit(std::uint64_t bytes);
    std::uint64_t held_bytes() const;
    std::size_t entry_count() const;

private:
    struct Key {
        const void* queue = nullptr;
        std::uint64_t gate = 0; // id hash of the gate
        bool fit_height = false;
        std::int32_t index = 0;
        std::uint64_t width = 0;
        std::uint64_t height = 0;
        std::uint64_t png_length = 0;
        std::int32_t perforation_mode = -1; // -1 for frames
        auto operator<=>(const Key&) const = default;
    };
    // One of the two is set.
    struct Result {
        std::shared_ptr<OverscanSplit> frame;
        std::shared_ptr<PerfSplit> perforation;
    };
    // What a load works on, taken under the lock.
    struct Request {
        std::shared_ptr<const OverscanBundleDefinition> gate;
        states::Overscan overscan;
        std::uint64_t generation = 0;
    };

    void reset();
    Request request() const;
    std::shared_ptr<OverscanSplit> load_frame(const void* queue, const TextureDesc& target, bool fit_height,
                                              std::int32_t index, const Request& r);
    std::shared_ptr<PerfSplit> load_perforation(const void* queue, const TextureDesc& target, bool fit_height,
                                                std::int32_t index, const Request& r);
    std::shared_ptr<TextureHolder> fit_to_target(const std::shared_ptr<TextureHolder>& texture,
                                                 const TextureDesc& target, bool fit_height, const Request& r) const;
    // Stores a result unless a reset came between the draw and now.
    void store(const Key& key, Result result, std::uint64_t bytes, std::uint64_t generation);

    std::shared_ptr<const OverscanBundleDefinition> gate_;
    states::Overscan overscan_;
    ByteBoundedCache<Key, Result> results_{kDefaultByteLimit};
    std::uint64_t generation_ = 0; // counts resets
    mutable std::recursive_mutex mutex_;
    std::optional<std::uniform_int_distribution<std::int32_t>> frame_distribution_;
    std::optional<std::uniform_int_distribution<std::int32_t>> perforation_distribution_;
    std::int32_t last_frame_ = -1;
    std::int32_t last_perforation_ = 0;
};

} // namespace impl

} // namespace lumivant
