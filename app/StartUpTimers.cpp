#include "app/StartUpTimers.h"

#include "app/Settings.h"
#include "app/UpdateCheckService.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace lumivant {

void clearTopLevelFocusPolicy() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        widget->setFocusPolicy(Qt::NoFocus);
    }
}

void autoUpdateCheck() {
    if (Settings::instance().system.checkForUpdatesAutomatically.get()) {
        UpdateCheckService::instance().checkIfDue();
    }
}

void scheduleDeferredStartUp() {
    QTimer::singleShot(kClearFocusDelayMs, clearTopLevelFocusPolicy);
    QTimer::singleShot(kAutoUpdateCheckDelayMs, autoUpdateCheck);
}

} // namespace lumivant
