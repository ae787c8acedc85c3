#pragma once
// ICC profiles made by the tests, as the bytes a file would hold.
#include <lcms2.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lumivant::test {

// Describes `profile` as `description` ("desc" tag, en-US), saves it to memory and closes it.
inline std::vector<std::uint8_t> describedProfileBytes(cmsHPROFILE profile, const std::string& description) {
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", description.c_str());
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

} // namespace lumivant::test
