#pragma once
// What the benchmarks of the adjustment tools share: the session's application on a private Xvfb; a
// scene JPEG kept in the temporary folder between runs; and one document open with a centred
// viewport. Set LUMIVANT_BENCH_TWO_CORES=1 to keep the process (and its server) to two cores.
#include "session/EditorSession.h"
#include "session/Renderer.h"

#include "RasterSceneWriter.h"
#include "SessionXvfbApplication.h"
#include "session/SessionBenchStartUp.h"

#include <filesystem>
#include <stdexcept>
#include <string>

namespace lumivant::bench {

inline void startToolBenchApplication(const char* name) { startSessionApplicationOnXvfb(name, "2560x1440x24"); }

// "<temp>/<fileName>", written once with a scene of that size.
inline std::string sceneJpeg(const std::string& fileName, int width, int height) {
    const std::string file = (std::filesystem::temp_directory_path() / fileName).string();
    if (!std::filesystem::exists(file) && !fixtures::writeSceneImage(file, width, height)) {
        throw std::runtime_error("no scene JPEG " + file);
    }
    return file;
}

// The image as the only document, with a viewport of that size, its renders finished.
inline void openWithViewport(const std::string& path, int viewWidth, int viewHeight) {
    EditorSession& session = EditorSession::instance();
    session.clearDocuments();
    session.openImages({path}, "");
    const auto idle = [&] { return session.currentDocument()->renderer->isIdle(); };
    pumpUntil(idle);
    setCentredViewport(*session.currentDocument()->renderer, viewWidth, viewHeight);
    pumpUntil(idle);
}

} // namespace lumivant::bench
