#pragma once
// Runs a screen program on a private Xvfb: the program is given an output folder, shows its
// widgets, saves "screen.png" there (with whatever lists of its own) and exits with 0. Header-only
// (Qt Core and Gui, GoogleTest).
#include "support/XvfbServer.h"

#include <QImage>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>

namespace lumivant::test {

// The screenshot as RGB32; a null image, with the failure recorded, when the server did not start,
// the program failed or saved no screenshot. The path of the screenshot is printed for a person.
inline QImage runScreenProgram(const QString& program, const std::filesystem::path& folder,
                               const std::string& screen = "640x480x24") {
    std::filesystem::remove(folder / "screen.png");
    const XvfbServer server(screen);
    if (!server.running()) {
        ADD_FAILURE() << "Xvfb did not start";
        return {};
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(server.programEnvironment());
    process.start(program, {QString::fromStdString(folder.string())});
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAll().toStdString();
        return {};
    }
    const std::string path = (folder / "screen.png").string();
    std::cout << "screenshot: " << path << std::endl;
    QImage image = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) {
        ADD_FAILURE() << "no screenshot at " << path;
    }
    return image;
}

} // namespace lumivant::test
