#include "imaging/IccCube.h"

#include "imaging/IccTransform.h"

#include "gpu/CLut.h"
#include "gpu/CubeTransform.h"
#include "gpu/PassKernel.h"
#include "gpu/TextureHolder.h"

#include <lcms2.h>
#include <opencv2/core.hpp>

#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace lumivant {
namespace {

// Profiles by content: a handle's address may be reused once a registry of its own (a test's)
// has closed it.
using CubeKey = std::tuple<std::string, std::string, std::uint64_t>;

std::string profileBytes(IccProfileHandle profile) {
    cmsUInt32Number length = 0;
    if (!cmsSaveProfileToMem(profile, nullptr, &length)) return {};
    std::string bytes(length, '\0');
    if (!cmsSaveProfileToMem(profile, bytes.data(), &length)) return {};
    return bytes;
}

// The curve of a matrix-shaper profile when its three curves are one parametric curve CubeCurve
// can follow (a pure power, or a power with a linear part below its split: the sRGB and ROMM
// curves); nothing for any other.
std::optional<CubeCurve> cubeCurveOf(IccProfileHandle profile) {
    if (!cmsIsMatrixShaper(profile)) return std::nullopt;
    std::vector<const cmsToneCurve*> curves;
    for (const cmsTagSignature tag : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag})
        curves.push_back(static_cast<const cmsToneCurve*>(cmsReadTag(profile, tag)));
    if (curves[0] == nullptr) return std::nullopt;
    const cmsInt32Number type = cmsGetToneCurveParametricType(curves[0]);
    const cmsFloat64Number* p = cmsGetToneCurveParams(curves[0]);
    for (const cmsToneCurve* other : curves) {
        if (other == nullptr || cmsGetToneCurveParametricType(other) != type) return std::nullopt;
        const cmsFloat64Number* q = cmsGetToneCurveParams(other);
        for (int i = 0; i < 7; ++i)
            if (p != nullptr && q != nullptr && p[i] != q[i]) return std::nullopt;
    }
    if (type == 1) return CubeCurve::pure(static_cast<float>(p[0]));
    // Types 3 and 4 (4 with no offsets): (a x + b)^g from d on, c x below.
    if ((type == 3 || (type == 4 && p[5] == 0.0 && p[6] == 0.0)) && p[0] > 0.0 && p[1] > 0.0)
        return CubeCurve{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]),
                         static_cast<float>(p[3]), static_cast<float>(p[4])};
    return std::nullopt;
}

// The profile with its curves replaced by the identity: the conversion into it gives the
// destination's linear values before its curve (which clips negative values to 0 for a pure gamma
// and extends the sRGB curve below 0 by its linear part: interpolations across either missed by
// tens of steps). Null when it cannot be made.
cmsHPROFILE linearTwinOf(IccProfileHandle profile) {
    const std::string bytes = profileBytes(profile);
    if (bytes.empty()) return nullptr;
    cmsHPROFILE twin = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    cmsToneCurve* identity = cmsBuildGamma(nullptr, 1.0);
    bool written = twin != nullptr && identity != nullptr;
    for (const cmsTagSignature tag : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag})
        written = written && cmsWriteTag(twin, tag, identity);
    if (identity != nullptr) cmsFreeToneCurve(identity);
    if (!written && twin != nullptr) {
        cmsCloseProfile(twin);
        return nullptr;
    }
    return twin;
}

// The grid through the host transform: one row of size³ RGBA float pixels.
std::shared_ptr<const IccCube> sampleCube(IccProfileHandle source, IccProfileHandle destination, std::uint64_t size) {
    const int n = static_cast<int>(size);
    cv::Mat grid(1, n * n * n, CV_32FC4);
    auto* texel = grid.ptr<cv::Vec4f>();
    const CubeCurve input = cubeCurveOf(source).value_or(CubeCurve::squareRoot());
    std::vector<float> axis(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        axis[static_cast<std::size_t>(i)] = input.encode(static_cast<float>(i) / static_cast<float>(n - 1));
    for (const float b : axis)
        for (const float g : axis)
            for (const float r : axis)
                *texel++ = {r, g, b, 1.0f};
    const std::optional<CubeCurve> output = cubeCurveOf(destination);
    cmsHPROFILE twin = output ? linearTwinOf(destination) : nullptr;
    const bool linear = twin != nullptr;
    cv::Mat converted;
    const bool converts = iccTransformLinear(grid, source, converted, linear ? twin : destination);
    if (linear) cmsCloseProfile(twin);
    if (!converts) return nullptr;
    auto cube = std::make_shared<IccCube>();
    cube->size = size;
    cube->input_curve = input;
    cube->output_curve = linear ? *output : CubeCurve::srgb();
    cube->texels.assign(converted.ptr<float>(), converted.ptr<float>() + converted.total() * 4);
    if (!linear) // the sRGB curve stands in for the destination's; the twin's values are linear already
        for (std::size_t i = 0; i < cube->texels.size(); ++i)
            if (i % 4 != 3) cube->texels[i] = cube->output_curve.decode(cube->texels[i]);
    return cube;
}

} // namespace

std::shared_ptr<const IccCube> iccCube(IccProfileHandle source, IccProfileHandle destination, std::uint64_t size) {
    if (source == nullptr || destination == nullptr || size < 2) return nullptr;
    // Sampled under the lock: a second caller of the same pair waits for the first one's cube.
    static std::mutex mutex;
    static std::map<CubeKey, std::shared_ptr<const IccCube>> cubes;
    const std::lock_guard lock(mutex);
    const std::string sourceBytes = profileBytes(source), destinationBytes = profileBytes(destination);
    if (sourceBytes.empty() || destinationBytes.empty())
        return sampleCube(source, destination, size); // not kept: nothing to know the pair by
    auto& cube = cubes[{sourceBytes, destinationBytes, size}];
    if (!cube) cube = sampleCube(source, destination, size);
    return cube;
}

std::optional<CubeLookup> iccCubeOnDevice(const void* queue, IccProfileHandle sourceProfile,
                                          IccProfileHandle destinationProfile) {
    const std::shared_ptr<const IccCube> cube = iccCube(sourceProfile, destinationProfile);
    if (!cube) return std::nullopt;
    // 4 MB against the image's hundreds: uploaded per call, so no texture outlives its queue.
    CLutCubeInput cubeTexture(queue);
    if (!cubeTexture.load_from_cube(cube->texels, cube->size).ok()) return std::nullopt;
    return CubeLookup{cubeTexture.get_texture(), cube->input_curve, cube->output_curve};
}

bool iccTransformOnDevice(const void* queue, const std::shared_ptr<TextureHolder>& source,
                          const std::shared_ptr<TextureHolder>& destination, IccProfileHandle sourceProfile,
                          IccProfileHandle destinationProfile) {
    if (sourceProfile != nullptr && sourceProfile == destinationProfile) {
        if (source != destination) PassKernel(queue, source, destination).process();
        return true;
    }
    const std::optional<CubeLookup> lookup = iccCubeOnDevice(queue, sourceProfile, destinationProfile);
    if (!lookup) return false;
    CubeTransform(queue, source, destination, lookup->cube, lookup->input, lookup->output).process();
    return true;
}

} // namespace lumivant
