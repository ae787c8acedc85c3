/*
 * Turns profile files into LUT cubes on the device and shares the results. get() hands the
 * underlying cache a key and a loader; the loader opens the file, and FilmProfile::load passes its
 * payloads on to be decoded and made into cubes. A failure in either step returns as an empty
 * pointer, with its message stored for failure().
 */
#include "profiles/FilmProfileCache.h"

#include "gpu/CLut.h"
#include "gpu/TextureHolder.h"
#include "gpu/Trace.h"
#include "profiles/LutImages.h"
#include "profiles/MLutXmpFile.h"

namespace lumivant {

namespace {
constexpr std::int32_t lut_3d_type = CLut::lut_3d;
}

FilmProfile::FilmProfile(const void* command_queue, std::int32_t target_lut_type, const ColorSpace& space,
                         std::int32_t variant)
    : Command(command_queue, false), space_(space), variant_(variant), target_lut_type_(target_lut_type) {}

FilmProfile::~FilmProfile() = default;

// An index past the end yields a static empty pointer, so the returned reference is valid for any
// index.
const std::shared_ptr<CLut>& FilmProfile::lut(std::size_t index) const {
    static const std::shared_ptr<CLut> none;
    return index < luts_.size() ? luts_[index] : none;
}

std::uint64_t FilmProfile::device_bytes() const {
    std::uint64_t bytes = 0;
    for (const auto& lut : luts_)
        if (lut && lut->get_texture())
            bytes += lut->get_texture()->get_length();
    return bytes;
}

// Stores cube i in slot i. On an error the object is only partly filled, and get() drops it.
Error FilmProfile::load(const MLutXmpFile& file) {
    std::vector<const ByteVector*> payloads;
    // Only pointers are collected, so `file` must stay alive through the conversion. Payloads past
    // max_luts are ignored: of five, the first four are used.
    for (std::size_t i = 0; i < file.luts.size() && i < max_luts; ++i)
        payloads.push_back(&file.luts[i]);
    // The payloads are decoded side by side; LUTs made before a failing one stay filled.
    auto luts = lut_images_to_cubes(get_command_queue(), payloads);
    // The list stops at the first failure, so it can be shorter than the payloads. With a bad
    // second payload of three it has two items: slot 0 is filled, then item 1 returns its error.
    for (std::size_t i = 0; i < luts.size(); ++i) {
        if (!luts[i])
            return luts[i].error();
        const auto& texture = (*luts[i])->get_texture();
        trace_hook("FilmProfile::load lut size = %zu, length = %zuMb.",
                   static_cast<std::size_t>((*luts[i])->get_lut_size()),
                   static_cast<std::size_t>(texture ? texture->get_length() >> 20 : 0));
        luts_[i] = std::move(*luts[i]);
    }
    return Error{};
}

FilmProfileCache& FilmProfileCache::instance() {
    static FilmProfileCache cache;
    return cache;
}

std::string FilmProfileCache::failure(const std::string& path) const {
    return profiles_.failure(path);
}

std::size_t FilmProfileCache::size() const {
    return profiles_.size();
}

std::uint64_t FilmProfileCache::kept_bytes() const {
    return profiles_.kept_bytes();
}

std::uint64_t FilmProfileCache::loads() const {
    return profiles_.loads();
}

void FilmProfileCache::release_all() {
    profiles_.release_all();
}

std::shared_ptr<FilmProfile> FilmProfileCache::get(const void* command_queue, const std::string& path,
                                                   const std::string& cache_dir, const ByteVector& key,
                                                   const ColorSpace& space, std::int32_t variant) {
    // cache_dir and key only serve to open the file and are not part of the cache key, so calls
    // that differ in nothing else share one entry.
    return profiles_.get(ProfileCacheKey(command_queue, path, space, variant),
                         [&](std::string& failure) -> std::shared_ptr<FilmProfile> {
        auto file = MLutXmpFile::open(path, key, cache_dir, false);
        if (!file) {
            trace_hook(" **********  Film Profile Cache error: %s", file.error().message().c_str());
            failure = file.error().message();
            return {};
        }
        trace_hook(" **********  Film Profile Cache load: %s: %s from cache dir: %s", file->getId().c_str(),
                   path.c_str(), cache_dir.c_str());
        auto profile = std::make_shared<FilmProfile>(command_queue, lut_3d_type, space, variant);
        // Returning empty here also releases the cubes made before the failing one, as nothing
        // else owns the profile yet.
        if (Error error = profile->load(*file); !error.ok()) {
            trace_hook(" **********  Film Profile Cache error: %s", error.message().c_str());
            failure = error.message();
            return {};
        }
        return profile;
    });
}

} // namespace lumivant
