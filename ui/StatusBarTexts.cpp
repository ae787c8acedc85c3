/*
 * Joins the exposure values held in the metadata cache into one text, leaving out each value that
 * is unknown.
 */
#include "ui/StatusBarTexts.h"

#include "imaging/ImageDataCache.h"

namespace lumivant {

QString cachedExposureFacts(const std::string& path) {
    QString facts;
    const std::optional<ImageMetadata> metadata = ImageDataCache::instance().getMetadata(path);
    if (!metadata) {
        return facts;
    }
    // Zero means unknown. ISO 400 with "1/60" and an empty f-number gives "  ISO400  1/60".
    if (metadata->iso != 0) {
        facts += QStringLiteral("  ISO%1").arg(metadata->iso);
    }
    for (const std::string* text : {&metadata->exposureTime, &metadata->fNumber}) {
        if (!text->empty()) {
            facts += QStringLiteral("  %1").arg(QString::fromStdString(*text));
        }
    }
    return facts;
}

} // namespace lumivant
