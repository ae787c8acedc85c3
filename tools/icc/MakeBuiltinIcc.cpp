// Writes the five built-in RGB working-space profiles into the folder given as the only
// argument. Each profile is built with Little CMS from its published primaries, white point
// and transfer curve, so the bundle carries no third-party ICC files.
#include <lcms2.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Chromaticity {
    double x;
    double y;
};

// A transfer curve as a Little CMS parametric curve. Parameters follow cmsBuildParametricToneCurve:
//   type 1 {g}:          Y = X^g
//   type 4 {g,a,b,c,d}:  Y = (aX + b)^g for X >= d, Y = cX below (a power curve with a linear toe)
// (type 3 adds an offset to the power segment instead: Y = (aX + b)^g + c; it has no linear toe.)
struct Curve {
    int type;
    std::array<double, 5> params;
};

struct ProfileSpec {
    const char* fileName;
    const char* description;
    Chromaticity red;
    Chromaticity green;
    Chromaticity blue;
    Chromaticity white;
    Curve curve;
};

constexpr Chromaticity kD65{0.3127, 0.3290};
constexpr Chromaticity kD50{0.3457, 0.3585};

// IEC 61966-2.1: Y = ((X + 0.055) / 1.055)^2.4 above 0.04045, X / 12.92 below.
constexpr Curve kSrgbCurve{4, {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045}};

const std::array<ProfileSpec, 5> kProfiles{{
    {"sRGB Profile.icc", "sRGB IEC61966-2.1",
     {0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, kD65, kSrgbCurve},
    // Adobe RGB (1998): gamma 563/256.
    {"AdobeRGB1998.icc", "Adobe RGB (1998)",
     {0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}, kD65, {1, {563.0 / 256.0}}},
    // ROMM RGB (ISO 22028-2): gamma 1.8 with a linear segment of slope 1/16 below 1/32.
    {"ROMM RGB.icc", "ProPhoto RGB",
     {0.7347, 0.2653}, {0.1596, 0.8404}, {0.0366, 0.0001}, kD50, {4, {1.8, 1.0, 0.0, 1.0 / 16.0, 1.0 / 32.0}}},
    // Display P3: DCI-P3 primaries, D65 white, the sRGB curve.
    {"Display P3.icc", "Display P3",
     {0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, kD65, kSrgbCurve},
    // Beta RGB (Bruce Lindbloom): gamma 2.2, D50 white.
    {"BetaRGB.icc", "Beta RGB",
     {0.6888, 0.3112}, {0.1986, 0.7551}, {0.1265, 0.0352}, kD50, {1, {2.2}}},
}};

bool setText(cmsHPROFILE profile, cmsTagSignature tag, const char* text) {
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    bool ok = mlu != nullptr && cmsMLUsetASCII(mlu, "en", "US", text) && cmsWriteTag(profile, tag, mlu);
    cmsMLUfree(mlu);
    return ok;
}

std::vector<std::uint8_t> buildProfile(const ProfileSpec& builtin) {
    const cmsCIExyY white{builtin.white.x, builtin.white.y, 1.0};
    const cmsCIExyYTRIPLE primaries{{builtin.red.x, builtin.red.y, 1.0},
                                    {builtin.green.x, builtin.green.y, 1.0},
                                    {builtin.blue.x, builtin.blue.y, 1.0}};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, builtin.curve.type, builtin.curve.params.data());
    if (curve == nullptr)
        return {};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    if (profile == nullptr)
        return {};

    std::vector<std::uint8_t> bytes;
    cmsUInt32Number size = 0;
    if (setText(profile, cmsSigProfileDescriptionTag, builtin.description) &&
        setText(profile, cmsSigCopyrightTag, "No copyright, use freely") &&
        cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
            bytes.clear();
    }
    cmsCloseProfile(profile);
    return bytes;
}

// Writes to a temporary name beside the target and renames it over the target, so a build
// that stops halfway never leaves a truncated profile in the bundle.
bool writeFile(const std::filesystem::path& target, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::path temporary = target;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush())
            return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    return !error;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <icc folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "cannot create %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    for (const ProfileSpec& builtin : kProfiles) {
        const std::vector<std::uint8_t> bytes = buildProfile(builtin);
        if (bytes.empty()) {
            std::fprintf(stderr, "cannot build the profile \"%s\"\n", builtin.description);
            return 1;
        }
        if (!writeFile(folder / builtin.fileName, bytes)) {
            std::fprintf(stderr, "cannot write %s\n", (folder / builtin.fileName).c_str());
            return 1;
        }
    }
    return 0;
}
