#include "imaging/DisplayScreens.h"

#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include <mutex>

namespace lumivant {
namespace {

struct ScreenNames {
    std::mutex mutex;
    std::string primary;
    std::string mainWindow;
    bool following = false;
};

ScreenNames& names() {
    static ScreenNames store;
    return store;
}

bool onGuiThread() {
    return qGuiApp != nullptr && QThread::currentThread() == qGuiApp->thread();
}

void storePrimary(QScreen* screen) {
    std::string name = screen != nullptr ? screen->name().toStdString() : std::string();
    std::lock_guard lock(names().mutex);
    names().primary = std::move(name);
}

} // namespace

void trackPrimaryScreen() {
    if (!onGuiThread())
        return;
    storePrimary(QGuiApplication::primaryScreen());
    bool connect = false;
    {
        std::lock_guard lock(names().mutex);
        connect = !names().following;
        names().following = true;
    }
    if (connect)
        QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, qGuiApp, &storePrimary);
}

std::string primaryScreenName() {
    trackPrimaryScreen();
    std::lock_guard lock(names().mutex);
    return names().primary.empty() ? std::string("Unknown Display") : names().primary;
}

std::string mainWindowScreenName() {
    std::lock_guard lock(names().mutex);
    return names().mainWindow;
}

void setMainWindowScreenName(std::string name) {
    std::lock_guard lock(names().mutex);
    names().mainWindow = std::move(name);
}

} // namespace lumivant
