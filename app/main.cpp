#include "app/BuildStamp.h"
#include "app/Log.h"
#include "app/Version.h"

#include <QApplication>
#include <QMainWindow>

#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Lumivant");
    lumivant::setBuildStamp(lumivant::executableBuildStamp());
    try {
        lumivant::logBanner("*  *  *  *  *  *  *  *  *  *  *  *  *");
        lumivant::log(lumivant::levels::info, "[Integrity]", "Initializing app version",
                      lumivant::appVersionString(), lumivant::buildStamp());
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
    }
    QMainWindow window;
    window.setWindowTitle("Lumivant");
    window.resize(1280, 800);
    window.show();
    return QApplication::exec();
}
