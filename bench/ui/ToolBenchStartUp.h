#pragma once
// What the benchmarks of the adjustment tools share: the application on a private Xvfb with the
// program's command tables, the session's services and the style sheet, once per process; a
// scene JPEG kept in the temporary folder between runs; and one document open with a centred
// viewport. Set LUMIVANT_BENCH_TWO_CORES=1 to keep the process (and its server) to two cores.
#include "commands/CommandContainer.h"
#include "commands/handlers/CommandTables.h"
#include "session/EditorSession.h"
#include "session/Renderer.h"
#include "session/SessionServices.h"
#include "ui/widgets/StyleSheet.h"

#include "RasterSceneWriter.h"
#include "session/SessionBenchStartUp.h"
#include "support/TwoCores.h"
#include "support/XvfbServer.h"

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace lumivant::bench {

inline void startToolBenchApplication(const char* name) {
    static const bool started = [name] {
        const char* two = std::getenv("LUMIVANT_BENCH_TWO_CORES");
        if (two != nullptr && std::string(two) == "1") keepToTwoCores();
        auto* server = new test::XvfbServer("2560x1440x24"); // lives until the process ends
        if (!server->running()) throw std::runtime_error("Xvfb did not start");
        server->becomeProcessDisplay();
        startSessionApplication(name);
        // A slider's numeric field binds itself to a command of the program's tables.
        CommandContainer::installTables(commands::addAllCommandsTo);
        SessionServices::install({.productState = [] { return State::defaults(); }});
        loadAppStyleSheet();
        qApp->setStyleSheet(appStyleSheet());
        return true;
    }();
    (void)started;
}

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
