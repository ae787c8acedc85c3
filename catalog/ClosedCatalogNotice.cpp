#include "catalog/ClosedCatalogNotice.h"

#include "app/Log.h"
#include "app/Subject.h"
#include "app/UIStateStore.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <memory>

namespace lumivant {

namespace {

// On the GUI thread (or the only thread, without an application object).
void notifyWhenShown(const std::string& text) {
    UIStateStore& store = UIStateStore::instance();
    if (store.ready) {
        store.showNotification(text);
        return;
    }
    // The main window's show event publishes the UI state first: tell the user then, once.
    auto subscription = std::make_shared<rx::Disposable>();
    *subscription = store.uiStateSubject().subscribe([subscription, text](const UIState&) {
        if (subscription->isDisposed()) {
            return;
        }
        subscription->dispose();
        UIStateStore::instance().showNotification(text);
    });
}

} // namespace

std::string closedCatalogNotice(const std::string& databasePath) {
    return "The catalog " + databasePath + " could not be opened: ratings and edits are not saved this session.";
}

void reportClosedCatalog(const std::string& databasePath, const std::string& error) {
    log(levels::error, "[CatalogManager]", "ERROR initializing:", error);
    const std::string text = closedCatalogNotice(databasePath);
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        notifyWhenShown(text);
        return;
    }
    QMetaObject::invokeMethod(
        app, [text] { notifyWhenShown(text); }, Qt::QueuedConnection);
}

} // namespace lumivant
