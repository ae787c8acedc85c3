/*
 * Holds the one installed set of update-check functions and filters download addresses before they
 * are used.
 */
#include "ui/UpdateCheckAccess.h"

#include "app/Log.h"

namespace lumivant {

namespace {
UpdateCheckAccess& installedAccess() {
    // Until something is installed the members are empty functions, and calling an empty
    // std::function throws, so users must test each one first.
    static UpdateCheckAccess access;
    return access;
}
} // namespace

void installUpdateCheckAccess(UpdateCheckAccess access) { installedAccess() = std::move(access); }

const UpdateCheckAccess& updateCheckAccess() { return installedAccess(); }

QUrl acceptedDownloadUrl(const QString& address) {
    if (address.isEmpty()) {
        return {};
    }
    const QUrl url(address, QUrl::StrictMode);
    // QUrl keeps the scheme in lower case, so an address written with HTTPS passes as well.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        log(levels::warning, "[UI]", "Ignored download address:", address);
        return {};
    }
    return url;
}

} // namespace lumivant
