#pragma once
// An open Little CMS profile as the ICC registry hands it out, without lcms2.h.

namespace lumivant {

// An open Little CMS profile (cmsHPROFILE) owned by the ICC registry for the life of the
// process; callers never close it. Kept as void* so this header stays free of lcms2.h.
using IccProfileHandle = void*;

} // namespace lumivant
