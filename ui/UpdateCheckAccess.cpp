#include "ui/UpdateCheckAccess.h"

namespace lumivant {

namespace {
UpdateCheckAccess& installed() {
    static UpdateCheckAccess access;
    return access;
}
} // namespace

void installUpdateCheckAccess(UpdateCheckAccess access) { installed() = std::move(access); }

const UpdateCheckAccess& updateCheckAccess() { return installed(); }

} // namespace lumivant
