#pragma once
// Finds out whether a newer version is published: one GET of "/version-flat.json" on the
// product's download server, the entry for this product, platform and release channel, and its
// version compared with the running one. GUI thread only. The request goes through the network
// module opened on the first check (app/DocumentDownload.h), not with the program.
#include "ui/UpdateCheckAccess.h"

#include <QObject>
#include <QString>
#include <QUrl>

namespace lumivant {

struct DownloadResult;

class UpdateCheckService : public QObject {
    Q_OBJECT
public:
    static UpdateCheckService& instance();

    // A service asking `serverUrl` (scheme and host; the document path is appended).
    explicit UpdateCheckService(QUrl serverUrl = defaultServerUrl(), QObject* parent = nullptr);
    ~UpdateCheckService() override;

    static QUrl defaultServerUrl();
    // The platform name the update document lists this build under.
    static QString platformName();

    // Starts the asynchronous request; the reply is handled when it finishes or times out.
    void requestVersionInfo();
    // Runs the request when at least 86,400 seconds have passed since "last update check
    // time"; the new time is stored and the settings saved first.
    void checkIfDue();

    QString latestVersion() const { return latestVersion_; }
    QString downloadUrl() const { return downloadUrl_; }
    bool isUpdateAvailable() const { return updateAvailable_; }
    void clearUpdateAvailable();

    // What the preferences' Software Update page and the toolbars may use of this service (it must
    // outlive the widgets that use it).
    UpdateCheckAccess access();

    // Transfer time limit of one request; the limit ends in the network-error path.
    void setTransferTimeoutMs(int milliseconds) { transferTimeoutMs_ = milliseconds; }

signals:
    void updateStateChanged(bool available);
    void checkCompleted();

private:
    void handleReply(const DownloadResult& reply);
    void setUpdateAvailable(bool available);

    QUrl serverUrl_;
    int transferTimeoutMs_;
    bool updateAvailable_ = false;
    QString latestVersion_;
    QString downloadUrl_;
};

} // namespace lumivant
