#pragma once
// What the preferences' Software Update page and the toolbars' update badge need of the update
// check, which lives above the widgets; start-up installs the application's service here. Until
// then the page shows no status, its buttons do nothing and no badge shows. GUI thread only.
#include <QString>
#include <QUrl>

#include <functional>

class QObject;

namespace lumivant {

struct UpdateCheckAccess {
    std::function<bool()> isUpdateAvailable;
    std::function<QString()> latestVersion;
    std::function<QString()> downloadUrl;
    std::function<void()> requestVersionInfo;
    // Runs `completed` after each finished check for as long as `context` lives.
    std::function<void(QObject* context, std::function<void()> completed)> onCheckCompleted;
    // Runs `changed` with the new answer whenever a check changes whether an update is available,
    // for as long as `context` lives.
    std::function<void(QObject* context, std::function<void(bool available)> changed)> onUpdateStateChanged;
};

void installUpdateCheckAccess(UpdateCheckAccess access);
const UpdateCheckAccess& updateCheckAccess();

// The download address as a URL when it is an https address with a host, parsed in strict mode
// (it comes from the network document); otherwise an empty URL and one log line naming it. An
// empty address gives an empty URL silently.
QUrl acceptedDownloadUrl(const QString& address);

} // namespace lumivant
