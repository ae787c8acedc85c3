/*
 * Compares two ranks field by field; a full tie replaces.
 */
#include "session/PictureRank.h"

namespace lumivant {

bool replaces(const PictureRank& offered, const PictureRank& held) { return !(offered < held); }

} // namespace lumivant
