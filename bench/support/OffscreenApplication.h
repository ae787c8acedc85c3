#pragma once
// The application object of a widget benchmark: offscreen unless a platform is chosen, living until
// the process ends, with the offscreen platform's note on every shown window kept out of the output.
#include <QApplication>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace lumivant::bench {

inline void makeOffscreenApplication(const char* name) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(name), nullptr};
    new QApplication(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (!text.contains(QLatin1String("propagateSizeHints"))) std::fprintf(stderr, "%s\n", qPrintable(text));
    });
}

} // namespace lumivant::bench
