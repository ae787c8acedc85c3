/*
 * Arms two independent single-shot timers, one clearing the focus policy of the top-level widgets,
 * the other reading the update setting only when it fires, so a change made during the delay still
 * counts.
 */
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

void autoUpdateCheck() { autoUpdateCheck(UpdateCheckService::instance()); }

void autoUpdateCheck(UpdateCheckService& service) {
    if (Settings::instance().system.checkForUpdatesAutomatically.get()) {
        service.checkIfDue();
    }
}

void scheduleDeferredStartUp(const DeferredStartUp& timing) {
    QTimer::singleShot(kClearFocusDelayMs, clearTopLevelFocusPolicy);
    // The pointer is copied out because `timing` may be a temporary that is gone when the timer
    // fires; a service passed in must outlive the delay.
    UpdateCheckService* service = timing.service;
    QTimer::singleShot(timing.autoUpdateCheckDelayMs, [service] {
        if (service != nullptr) {
            autoUpdateCheck(*service);
        } else {
            autoUpdateCheck();
        }
    });
}

} // namespace lumivant
