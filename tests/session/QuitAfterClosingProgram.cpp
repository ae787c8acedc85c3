// A process that quits right after closing raw documents, the way the editor's process does:
// start-up's part for the session (StartedSessionProcess.h's: the build tree's program cache and
// driver kernel records, so it starts warm like the test processes), the images of the arguments
// opened and each edited, closeSession(true), then main's last step before exit. Run by
// EditorSessionClosingTest.cpp in a data home of its own; exit code 0 when it got through.
#include "app/BackgroundWork.h"
#include "app/ExitWait.h"
#include "profiles/XmpToolkit.h"
#include "session/EditorSession.h"

#include "StartedSessionProcess.h"

#include <QApplication>

#include <condition_variable>
#include <iostream>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

using namespace lumivant;

int main(int argc, char** argv) {
    xmp::ensureToolkitInitialised();
    QApplication app(argc, argv);
    if (const std::string failed = test::sessionServicesStarted(); !failed.empty()) {
        std::cerr << failed << std::endl;
        return 2;
    }

    EditorSession& session = EditorSession::instance();
    session.openImages(std::vector<std::string>(argv + 1, argv + argc), "");
    for (int i = 0; i < session.documentCount(); ++i) {
        session.switchDocument(i);
        states::Bloom bloom = session.currentDocument()->editSettings.state.bloom_options;
        bloom.impact.value = 10.0f + i;
        session.setBloom(bloom, true, false);
    }
    session.closeSession(true);
    // A job that ends only when told to stop, as a load waiting on a slow disk: the exit stops the
    // program's work before it waits for it.
    BackgroundWork::program().start("[Test] waiting for its stop", [](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any stopped;
        std::unique_lock lock(mutex);
        stopped.wait(lock, stop, [] { return false; });
    });
    return finishBeforeExit(0);
}
