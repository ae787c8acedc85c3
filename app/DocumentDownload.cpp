#include "app/DocumentDownload.h"

#include "app/Log.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QObject>
#include <QTimer>

#include <utility>

namespace lumivant {

namespace {

struct Module {
    DownloadEntry entry = nullptr;
    QString error; // why the module could not be opened; empty when opened
};

// Beside the executable (the bundle), else where the build made it (tests run from other folders).
Module open() {
    Module module;
    const QString name = QStringLiteral(LUMIVANT_NETWORK_MODULE_NAME);
    QStringList tried;
    for (const QString& path : {QCoreApplication::applicationDirPath() + QLatin1Char('/') + name,
                                QStringLiteral(LUMIVANT_NETWORK_MODULE_PATH)}) {
        if (!QFileInfo::exists(path) || tried.contains(path)) continue;
        tried << path;
        QLibrary library(path);
        // Never unloaded: replies and their objects may outlive any owner here.
        library.setLoadHints(QLibrary::PreventUnloadHint);
        if (!library.load()) {
            module.error = library.errorString();
            continue;
        }
        module.entry = reinterpret_cast<DownloadEntry>(library.resolve(kDownloadEntryName));
        if (module.entry == nullptr) {
            module.error = path + QStringLiteral(": no ") + QLatin1String(kDownloadEntryName);
            continue;
        }
        module.error.clear();
        return module;
    }
    if (module.error.isEmpty()) module.error = name + QStringLiteral(" not found");
    log(levels::error, "[Network]", "Network module not loaded:", module.error.toStdString());
    return module;
}

const Module& module() {
    static const Module opened = open(); // GUI thread; opened once, on the first download
    return opened;
}

} // namespace

void downloadDocument(const QUrl& url, int timeoutMs, QObject* context, DownloadDone done) {
    const Module& opened = module();
    if (opened.entry != nullptr) {
        opened.entry(url, timeoutMs, context, std::move(done));
        return;
    }
    // As a failed transfer would: later, from the event loop.
    QTimer::singleShot(0, context, [done = std::move(done), error = opened.error] {
        done(DownloadResult{.ok = false, .body = {}, .error = error});
    });
}

} // namespace lumivant
