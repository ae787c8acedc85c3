#pragma once
// Converts a texture between a colour space's encoding and its decoded form: the space's log and
// gamma curves and its cube table in the order the direction gives, blended with the (clamped)
// input by an impact factor.
#include "gpu/Kernel.h"
#include "gpu/TransformTypes.h"
#include "state/ColorSpace.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

namespace lumivant {

class CLut;

// Cube inputs of colour spaces, one per (queue, space, direction) and never evicted; shared by
// all threads.
class StreamTransformLutCache {
public:
    // The cube of the space's table for the direction (forward for 0, inverse for 1 when enabled),
    // or a one-texel default cube; empty when the load fails.
    std::shared_ptr<CLut> get(const void* command_queue, const ColorSpace& space, int direction);

    static StreamTransformLutCache& instance();

private:
    // Every field that tells two cubes apart, compared as a whole.
    using Key = std::tuple<const void*, std::string, std::int32_t, std::int32_t, std::uint64_t, std::uint64_t,
                           std::int32_t, std::uint32_t, std::uint32_t, const void*>;
    std::mutex mutex_;
    std::map<Key, std::shared_ptr<CLut>> cache_;
};

class StreamTransform : public Kernel {
public:
    StreamTransform(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                    const std::shared_ptr<TextureHolder>& destination, const ColorSpace& space, int direction,
                    float impact, bool wait_until_completed = false, const std::string& library_path = {});

    const ColorSpace& get_space() const { return space_; }
    int get_direction() const { return direction_; }
    float get_impact() const { return impact_; }

    void setup(CommandEncoder& encoder) override;

private:
    ColorSpace space_;
    std::int32_t direction_;
    float impact_;
};

} // namespace lumivant
