#pragma once
// A small HTTP server on 127.0.0.1 standing in for the download server of the update check:
// answers every request with `body`, or never answers while `silent`. Make it once the
// application object (and its event dispatcher) exists.
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace lumivant::test {

class VersionServer : public QObject {
public:
    VersionServer() {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request += socket->readAll();
                    if (!request.contains("\r\n\r\n")) {
                        return;
                    }
                    ++requests;
                    lastPath = request.split(' ').value(1);
                    request.clear();
                    if (silent) {
                        return;
                    }
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort())); }

    QTcpServer server;
    QByteArray request;
    QByteArray body;
    QByteArray lastPath;
    bool silent = false;
    int requests = 0;
};

// One entry of the update document.
inline QByteArray versionEntry(const char* appId, const char* os, const char* releaseType, const char* version,
                               const char* url) {
    return QByteArray("{\"appId\":\"") + appId + "\",\"os\":\"" + os + "\",\"releaseType\":\"" + releaseType +
           "\",\"version\":\"" + version + "\",\"url\":\"" + url + "\"}";
}

// The entry this (beta, Linux) build reads.
inline QByteArray betaEntry(const char* version, const char* url = "https://example.invalid/get") {
    return versionEntry("com.lumivant.desktop", "linux", "beta", version, url);
}

} // namespace lumivant::test
