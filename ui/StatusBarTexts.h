#pragma once
// The exposure facts the status bars append to a file's description: "  ISO<n>" when the ISO speed
// is known, then "  <text>" for the exposure time and for the f-number, each when known. Taken only
// from the metadata cache, which never reads the file: an image not seen yet gets no facts.
#include <QString>

#include <string>

namespace lumivant {

QString cachedExposureFacts(const std::string& path);

} // namespace lumivant
