#pragma once
// Film and print profiles as device 3D LUTs: a profile file's LUT payloads (under-, normal- and
// over-exposed response) converted once per device context, path, colour space and variant and
// shared by every later render on any queue of that context. A profile file replaced on disk is
// loaded again; the profiles used least recently go once those kept pass a bound.
#include "gpu/Command.h"
#include "gpu/Error.h"
#include "profiles/PayloadCodec.h"
#include "profiles/ProfileCacheKey.h"
#include "profiles/StampedProfileCache.h"
#include "state/ColorSpace.h"

#include <array>
#include <memory>
#include <string>

namespace lumivant {

class CLut;
class MLutXmpFile;

class FilmProfile : public Command {
public:
    static constexpr std::size_t max_luts = 4;

    FilmProfile(const void* command_queue, std::int32_t target_lut_type, const ColorSpace& space,
                std::int32_t variant);
    ~FilmProfile() override;

    // LUT i (0 under, 1 normal, 2 over); empty when the file had fewer payloads.
    const std::shared_ptr<CLut>& lut(std::size_t index) const;
    // Converts each payload (at most four) into a 3D LUT, decoding them side by side
    // (profiles/LutImages.h); stops at the first that fails. The target type is kept as given:
    // the cache asks for cubes, the only type a load makes.
    Error load(const MLutXmpFile& file);

    const ColorSpace& get_space() const { return space_; }
    std::int32_t get_variant() const { return variant_; }
    // The bytes of its cubes on the device.
    std::uint64_t device_bytes() const;

private:
    ColorSpace space_;
    std::int32_t variant_;
    std::array<std::shared_ptr<CLut>, max_luts> luts_;
    std::int32_t target_lut_type_;
};

class FilmProfileCache {
public:
    static FilmProfileCache& instance();

    // The profile at `path`, empty on any failure (missing file, unreadable or corrupt profile,
    // a payload that is not a LUT image). Failures are not remembered.
    std::shared_ptr<FilmProfile> get(const void* command_queue, const std::string& path, const std::string& cache_dir,
                                     const ByteVector& key, const ColorSpace& space, std::int32_t variant);

    // Why the last load of the profile at `path` failed (a damaged LUT image says what is wrong
    // with it); empty when it loaded.
    std::string failure(const std::string& path) const;

    // Lets every profile go (a render that holds one keeps it until it is done): the last document
    // closed.
    void release_all();

    // Profiles kept and the bytes of their cubes (tests and diagnostics).
    std::size_t size() const;
    std::uint64_t kept_bytes() const;
    // Profiles made so far: a render that finds its profiles ready makes none.
    std::uint64_t loads() const;

    // The bytes of cubes kept: a film or print profile is three cubes of 64³ texels (12.6 MB). The
    // presets list renders every look it shows again whenever the document's picture is prepared
    // anew, in the list's order: a bound below the looks of one such pass makes the least recently
    // used go just before it is asked for again, and every look of the pass is made anew each time
    // (the shipped set's 12 profiles take 151 MB; an editor run with a 24 MP raw made 29 loads of
    // them under 128 MB, 12 under this bound). With more profiles installed, a pass makes some anew.
    static constexpr std::uint64_t byte_limit = std::uint64_t{160} << 20;

private:
    StampedProfileCache<FilmProfile> profiles_{"Film Profile Cache", byte_limit};
};

} // namespace lumivant
