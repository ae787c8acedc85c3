#pragma once
// One GET of a small document (the update check's version list) by Qt's network module, which the
// program opens only here, on the first download: the module and the dozen libraries it brings
// (Kerberos, proxy lookup, ...) are then not loaded and relocated before the first window. The
// module is the program's "lumivant_network" plugin beside the executable (app/network/).
//
//   downloadDocument(url, 30'000, this, [](DownloadResult result) { ... });
#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

class QObject;

namespace lumivant {

struct DownloadResult {
    bool ok = false;
    QByteArray body;
    QString error; // why the transfer failed; empty when ok
};

using DownloadDone = std::function<void(DownloadResult)>;

// Starts the GET of `url` and returns at once. `done` runs once on the calling thread (which runs an
// event loop) when the transfer ends, fails or passes `timeoutMs`; not after `context` is destroyed.
// When the network module cannot be opened, `done` gets the reason as a failed result (also logged).
void downloadDocument(const QUrl& url, int timeoutMs, QObject* context, DownloadDone done);

// The entry point the module exports, by this name and with C linkage.
inline constexpr const char* kDownloadEntryName = "lumivant_download_document";
using DownloadEntry = void (*)(const QUrl& url, int timeoutMs, QObject* context, DownloadDone done);

} // namespace lumivant
