#include "profiles/CameraProfileCache.h"

#include "gpu/CLut.h"
#include "gpu/Trace.h"
#include "profiles/CLutXmpFile.h"

#include <mutex>

namespace lumivant {

CameraProfile::CameraProfile(const void* command_queue, const ColorSpace& space, std::int32_t variant)
    : Command(command_queue, false), space_(space), variant_(variant) {}

CameraProfile::~CameraProfile() = default;

Error CameraProfile::load(const CLutXmpFile& file) {
    auto square = std::make_shared<CLutSquareInput>(get_command_queue());
    if (Error error = square->load_from_data(file.lut); !error.ok())
        return error;
    lut_ = std::make_shared<CLutTransform>(get_command_queue(), square, CLut::lut_3d, 0, &space_, variant_, false,
                                           std::string{});
    return Error{};
}

CameraProfileCache& CameraProfileCache::instance() {
    static CameraProfileCache cache;
    return cache;
}

std::size_t CameraProfileCache::size() const {
    std::shared_lock lock(mutex_);
    return entries_.size();
}

std::shared_ptr<CameraProfile> CameraProfileCache::get(const void* command_queue, const std::string& path,
                                                       const std::string& cache_dir, const ByteVector& key,
                                                       const ColorSpace& space, std::int32_t variant) {
    if (path.empty())
        return {};
    if (!check_file_access(path, access_mode::read).ok()) {
        trace_hook(" **********  Camera Profile Cache error: file %s not found", path.c_str());
        return {};
    }
    std::unique_lock lock(mutex_);
    const ProfileCacheKey cache_key(command_queue, path, space, variant);
    const ProfileFileStamp stamp = ProfileFileStamp::of(path);
    if (const auto found = entries_.find(cache_key); found != entries_.end() && found->second.stamp == stamp)
        return found->second.profile;

    auto file = CLutXmpFile::open(path, key, cache_dir, false);
    if (!file) {
        trace_hook(" **********  Camera Profile Cache error: %s", file.error().message().c_str());
        return {};
    }
    auto profile = std::make_shared<CameraProfile>(command_queue, space, variant);
    // A profile whose LUT cannot be made is kept: the stage passes the image through.
    (void)profile->load(*file);
    entries_.insert_or_assign(cache_key, Entry{profile, stamp});
    return profile;
}

} // namespace lumivant
