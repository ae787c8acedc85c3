/*
 * Keeps camera profiles ready on the device, with the actual storage and bookkeeping left to a
 * StampedProfileCache. CameraProfileCache::get builds the lookup key and supplies the loader,
 * which opens the profile file, creates a CameraProfile and has it convert the payload into a 3D
 * LUT. Failures are reported through the loader's string argument, separately from the returned
 * pointer.
 */
#include "profiles/CameraProfileCache.h"

#include "gpu/CLut.h"
#include "gpu/TextureHolder.h"
#include "gpu/Trace.h"
#include "profiles/CLutXmpFile.h"
#include "profiles/LutImages.h"

namespace lumivant {

CameraProfile::CameraProfile(const void* command_queue, const ColorSpace& space, std::int32_t variant)
    : Command(command_queue, false), space_(space), variant_(variant) {}

CameraProfile::~CameraProfile() = default;

// Gives 0 for a profile without a LUT or texture, so it can be called whatever load returned.
std::uint64_t CameraProfile::device_bytes() const {
    return lut_ && lut_->get_texture() ? lut_->get_texture()->get_length() : 0;
}

Error CameraProfile::load(const CLutXmpFile& file) {
    // The converter works on lists; one payload goes in, so the front entry is the result. On an
    // error lut_ is left as it was.
    auto luts = lut_images_to_cubes(get_command_queue(), {&file.lut});
    if (!luts.front())
        return luts.front().error();
    lut_ = std::move(*luts.front());
    return Error{};
}

CameraProfileCache& CameraProfileCache::instance() {
    // Constructed on the first call; C++ guarantees a single initialisation even when threads
    // arrive together.
    static CameraProfileCache cache;
    return cache;
}

std::string CameraProfileCache::failure(const std::string& path) const {
    return profiles_.failure(path);
}

std::size_t CameraProfileCache::size() const {
    return profiles_.size();
}

std::uint64_t CameraProfileCache::kept_bytes() const {
    return profiles_.kept_bytes();
}

std::uint64_t CameraProfileCache::loads() const {
    return profiles_.loads();
}

void CameraProfileCache::release_all() {
    profiles_.release_all();
}

std::shared_ptr<CameraProfile> CameraProfileCache::get(const void* command_queue, const std::string& path,
                                                       const std::string& cache_dir, const ByteVector& key,
                                                       const ColorSpace& space, std::int32_t variant) {
    // Neither cache_dir nor the decoding key is part of the lookup key, so calls that differ only
    // in those do not get separate entries.
    return profiles_.get(ProfileCacheKey(command_queue, path, space, variant),
                         [&](std::string& failure) -> std::shared_ptr<CameraProfile> {
                             auto file = CLutXmpFile::open(path, key, cache_dir, false);
                             if (!file) {
                                 trace_hook(" **********  Camera Profile Cache error: %s",
                                            file.error().message().c_str());
                                 // A file that cannot be opened or parsed gives a null profile
                                 // along with the message, unlike a LUT that cannot be made, which
                                 // still gives a profile.
                                 failure = file.error().message();
                                 return {};
                             }
                             auto profile = std::make_shared<CameraProfile>(command_queue, space, variant);
                             // A profile whose LUT cannot be made is kept: the stage passes the image
                             // through, and the failure tells why.
                             if (Error error = profile->load(*file); !error.ok())
                                 failure = error.message();
                             return profile;
                         });
}

} // namespace lumivant
