// The program's network module (app/DocumentDownload.h): Qt's network access for the downloads,
// opened by the program on its first download.
#include "app/DocumentDownload.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>

#include <type_traits>
#include <utility>

namespace {

constexpr const char* kManagerName = "lumivant_network_access";

// One manager per context object, made on its first download and destroyed with it (its replies too).
QNetworkAccessManager* managerOf(QObject* context) {
    const QString name = QString::fromLatin1(kManagerName);
    if (auto* found = context->findChild<QNetworkAccessManager*>(name, Qt::FindDirectChildrenOnly)) {
        return found;
    }
    auto* manager = new QNetworkAccessManager(context);
    manager->setObjectName(name);
    return manager;
}

} // namespace

extern "C" Q_DECL_EXPORT void lumivant_download_document(const QUrl& url, int timeoutMs, QObject* context,
                                                         lumivant::DownloadDone done) {
    QNetworkRequest request(url);
    // A server that never answers must still end the transfer.
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = managerOf(context)->get(request);
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, done = std::move(done)] {
        reply->deleteLater();
        lumivant::DownloadResult result;
        result.ok = reply->error() == QNetworkReply::NoError;
        if (result.ok) {
            result.body = reply->readAll();
        } else {
            result.error = reply->errorString();
        }
        done(std::move(result));
    });
}

// The declared type of the entry point is the one the program calls through.
static_assert(std::is_same_v<decltype(&lumivant_download_document), lumivant::DownloadEntry>);
