/*
 * Fetches the published version list, picks the first entry for this product, platform and release
 * channel, and turns it into a flag, a version text and a download address. checkIfDue() is the
 * once-a-day gate in front of requestVersionInfo(), whose reply arrives later in handleReply().
 * That method stores the version and address before it changes the flag, so an observer of
 * updateStateChanged already reads the new ones. checkCompleted ends each handled reply, usable or
 * not.
 */
#include "app/UpdateCheckService.h"

#include "app/DocumentDownload.h"
#include "app/Paths.h"
#include "app/Settings.h"
#include "app/Version.h"
#include "app/VersionCompare.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace lumivant {

namespace {
constexpr const char* kServerUrl = "https://download.lumivant.com";
constexpr const char* kDocumentPath = "/version-flat.json";
constexpr std::int64_t kCheckIntervalSeconds = 86'400;
constexpr int kDefaultTransferTimeoutMs = 30'000;
} // namespace

UpdateCheckService& UpdateCheckService::instance() {
    static UpdateCheckService service;
    return service;
}

UpdateCheckService::UpdateCheckService(QUrl serverUrl, QObject* parent)
    : QObject(parent), serverUrl_(std::move(serverUrl)), transferTimeoutMs_(kDefaultTransferTimeoutMs) {}

UpdateCheckService::~UpdateCheckService() = default;

QUrl UpdateCheckService::defaultServerUrl() { return QUrl(QString::fromLatin1(kServerUrl)); }

QString UpdateCheckService::platformName() { return QStringLiteral("linux"); }

void UpdateCheckService::requestVersionInfo() {
    // The path is set on a copy, so serverUrl_ stays as given for the next request; a path it
    // already had is replaced.
    QUrl url = serverUrl_;
    url.setPath(QString::fromLatin1(kDocumentPath));
    // A server that never answers must still end the check: the transfer has a time limit.
    downloadDocument(url, transferTimeoutMs_, this, [this](const DownloadResult& reply) { handleReply(reply); });
}

void UpdateCheckService::checkIfDue() {
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    Settings& settings = Settings::instance();
    // With a stored time of 1,000,000 the check is skipped up to 1,086,399 and runs from
    // 1,086,400.
    if (now - settings.system.lastUpdateCheckTime.get() < kCheckIntervalSeconds) {
        return;
    }
    // Stored before the request: a failed request still counts as the day's check.
    settings.system.lastUpdateCheckTime = now;
    settings.saveAll();
    requestVersionInfo();
}

UpdateCheckAccess UpdateCheckService::access() {
    return {
        .isUpdateAvailable = [this] { return isUpdateAvailable(); },
        .latestVersion = [this] { return latestVersion(); },
        .downloadUrl = [this] { return downloadUrl(); },
        .requestVersionInfo = [this] { requestVersionInfo(); },
        .onCheckCompleted =
            [this](QObject* context, std::function<void()> completed) {
                // The context bounds the connection: Qt drops it when that object is destroyed, so
                // the callback never runs for a widget that is gone.
                connect(this, &UpdateCheckService::checkCompleted, context, std::move(completed));
            },
        .onUpdateStateChanged =
            [this](QObject* context, std::function<void(bool)> changed) {
                connect(this, &UpdateCheckService::updateStateChanged, context, std::move(changed));
            },
    };
}

void UpdateCheckService::clearUpdateAvailable() {
    if (updateAvailable_) {
        setUpdateAvailable(false);
    }
}

void UpdateCheckService::setUpdateAvailable(bool available) {
    // Only a change is signalled: a second check that finds an update again emits checkCompleted
    // alone.
    if (updateAvailable_ != available) {
        updateAvailable_ = available;
        emit updateStateChanged(available);
    }
}

void UpdateCheckService::handleReply(const DownloadResult& reply) {
    // A failed transfer leaves the flag, version and address of the last successful check in
    // place.
    if (!reply.ok) {
        emit checkCompleted();
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(reply.body);
    if (!document.isArray()) {
        emit checkCompleted();
        return;
    }
    const QString current = QString::fromStdString(appVersionString());
    // A beta build stays on the beta channel even with the setting off: "1.0.0-beta3" contains
    // "-beta".
    const bool beta = current.contains(QStringLiteral("-beta")) || Settings::instance().system.checkForBetaUpdates.get();
    const QString releaseType = beta ? QStringLiteral("beta") : QStringLiteral("release");
    const QString appId = QString::fromStdString(paths::bundleId());

    QString version;
    QString url;
    bool matched = false;
    for (const QJsonValue& value : document.array()) {
        const QJsonObject entry = value.toObject();
        if (entry.value(QStringLiteral("appId")).toString() == appId &&
            entry.value(QStringLiteral("os")).toString() == platformName() &&
            entry.value(QStringLiteral("releaseType")).toString() == releaseType) {
            version = entry.value(QStringLiteral("version")).toString();
            url = entry.value(QStringLiteral("url")).toString();
            matched = true;
            break;
        }
    }
    // As with a failed transfer, a list without a usable entry does not withdraw an update found
    // earlier.
    if (!matched || version.isEmpty()) {
        emit checkCompleted();
        return;
    }

    latestVersion_ = version;
    // True when the running version is the older one: "1.0.0-beta3" against "1.0.0-beta4" or
    // "1.0.0".
    if (compareVersions(current, version)) {
        // Only a secure address is offered to the user as a download.
        downloadUrl_ = acceptedDownloadUrl(url).isEmpty() ? QString() : url;
        // An update whose address was refused is still announced; downloadUrl() is then empty.
        setUpdateAvailable(true);
    } else {
        downloadUrl_.clear();
        setUpdateAvailable(false);
    }
    emit checkCompleted();
}

} // namespace lumivant
