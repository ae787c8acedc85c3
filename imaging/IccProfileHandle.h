#pragma once

namespace lumivant {

// An open Little CMS profile (cmsHPROFILE) owned by the ICC registry for the life of the
// process; callers never close it. Kept as void* so this header stays free of lcms2.h.
using IccProfileHandle = void*;

} // namespace lumivant
