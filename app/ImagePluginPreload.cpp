#include "app/ImagePluginPreload.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QThreadPool>

namespace lumivant {

void preloadImageFormatPlugins() {
    QThreadPool::globalInstance()->start([] {
        // A named format that no plugin claims: Qt asks every plugin before its own reader.
        QBuffer empty;
        empty.open(QIODevice::ReadOnly);
        QImageReader reader(&empty, QByteArrayLiteral("png"));
        (void)reader.canRead();
    });
}

} // namespace lumivant
