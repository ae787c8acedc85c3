/*
 * Keeps screen names and the pixel ratio in one mutex-guarded store that threads share. A query on
 * the GUI thread first refreshes the store from Qt or UIStateStore, then reads it; on another
 * thread it returns what was stored last. Calling refreshScreenNames() fills the store before
 * other threads ask.
 */
#include "imaging/DisplayScreens.h"

#include "app/UIStateStore.h"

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
    float devicePixelRatio = UIStateStore::kDefaultDevicePixelRatio;
    bool following = false;
};

ScreenNames& names() {
    static ScreenNames store;
    return store;
}

// Also false before the application object exists, so queries then fall back on the stored values.
bool onGuiThread() {
    return qGuiApp != nullptr && QThread::currentThread() == qGuiApp->thread();
}

void storePrimary(QScreen* screen) {
    // Read before locking, so the mutex guards the assignment alone.
    std::string name = screen != nullptr ? screen->name().toStdString() : std::string();
    std::lock_guard lock(names().mutex);
    names().primary = std::move(name);
}

void refreshPrimary() {
    storePrimary(QGuiApplication::primaryScreen());
    bool connect = false;
    {
        std::lock_guard lock(names().mutex);
        // The flag is tested and set under one lock, so the signal is connected once however often
        // this runs.
        connect = !names().following;
        names().following = true;
    }
    if (connect)
        QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, qGuiApp, &storePrimary);
}

void refreshMainWindow() {
    const UIStateStore& store = UIStateStore::instance();
    std::string name = store.screenName();
    const float ratio = store.devicePixelRatio();
    std::lock_guard lock(names().mutex);
    names().mainWindow = std::move(name);
    names().devicePixelRatio = ratio;
}

} // namespace

void refreshScreenNames() {
    if (!onGuiThread())
        return;
    refreshPrimary();
    refreshMainWindow();
}

std::string primaryScreenName() {
    if (onGuiThread())
        refreshPrimary();
    std::lock_guard lock(names().mutex);
    // The returned copy is made before the lock is released.
    return names().primary.empty() ? std::string("Unknown Display") : names().primary;
}

std::string mainWindowScreenName() {
    if (onGuiThread())
        refreshMainWindow();
    std::lock_guard lock(names().mutex);
    return names().mainWindow;
}

float mainWindowDevicePixelRatio() {
    if (onGuiThread())
        refreshMainWindow();
    std::lock_guard lock(names().mutex);
    return names().devicePixelRatio;
}

} // namespace lumivant
