#pragma once
// Camera profiles as one device 3D LUT each, converted once per device context, path, colour
// space and variant (shared by every queue of the context; the least recently used go once those
// kept pass a bound). A file whose LUT cannot be made is kept as a profile without LUT (the stage then
// passes the image through) until the file is replaced on disk.
#include "gpu/Command.h"
#include "gpu/Error.h"
#include "profiles/PayloadCodec.h"
#include "profiles/ProfileCacheKey.h"
#include "profiles/StampedProfileCache.h"
#include "state/ColorSpace.h"

#include <memory>
#include <string>

namespace lumivant {

class CLut;
class CLutXmpFile;

class CameraProfile : public Command {
public:
    CameraProfile(const void* command_queue, const ColorSpace& space, std::int32_t variant);
    ~CameraProfile() override;

    Error load(const CLutXmpFile& file);
    // Empty when the payload could not be made into a LUT.
    const std::shared_ptr<CLut>& lut() const { return lut_; }
    // The bytes of its cube on the device.
    std::uint64_t device_bytes() const;

private:
    ColorSpace space_;
    std::int32_t variant_;
    std::shared_ptr<CLut> lut_;
};

class CameraProfileCache {
public:
    static CameraProfileCache& instance();

    std::shared_ptr<CameraProfile> get(const void* command_queue, const std::string& path,
                                       const std::string& cache_dir, const ByteVector& key, const ColorSpace& space,
                                       std::int32_t variant);
    std::size_t size() const;
    std::uint64_t kept_bytes() const;
    // Profiles made so far: a render that finds its profiles ready makes none.
    std::uint64_t loads() const;
    // Lets every profile go (a render that holds one keeps it until it is done).
    void release_all();

    // A camera profile is one cube; a session uses the profiles of the few cameras it shows.
    static constexpr std::uint64_t byte_limit = std::uint64_t{32} << 20;

    // Why the last load of the profile at `path` failed or gave no LUT; empty when it loaded.
    std::string failure(const std::string& path) const;

private:
    StampedProfileCache<CameraProfile> profiles_{"Camera Profile Cache", byte_limit};
};

} // namespace lumivant
