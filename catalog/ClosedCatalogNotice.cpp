#include "catalog/ClosedCatalogNotice.h"

#include "app/Handover.h"
#include "app/Log.h"
#include "app/Subject.h"
#include "app/UIStateStore.h"

#include <QCoreApplication>

#include <memory>

namespace lumivant {

namespace {

// On the GUI thread (or the only thread, without an application object). Each of these notices
// tells of ratings and edits not stored, or where they now are: it stays until closed.
void notifyWhenShown(const std::string& text) {
    UIStateStore& store = UIStateStore::instance();
    if (store.ready) {
        store.showNotification(text, NoticeKind::notKept);
        return;
    }
    // The main window's show event publishes the UI state first: tell the user then, once.
    auto subscription = std::make_shared<rx::Disposable>();
    *subscription = store.uiStateSubject().subscribe([subscription, text](const UIState&) {
        if (subscription->isDisposed()) {
            return;
        }
        subscription->dispose();
        UIStateStore::instance().showNotification(text, NoticeKind::notKept);
    });
}

// On the GUI thread, from any thread; then `then`.
void notifyFromAnyThread(const std::string& text, const std::function<void()>& then = {}) {
    const auto tell = [text, then] {
        notifyWhenShown(text);
        if (then) {
            then();
        }
    };
    if (!postToApplication(tell)) tell();
}

std::string changes(std::size_t count) { return std::to_string(count) + (count == 1 ? " change" : " changes"); }

} // namespace

std::string closedCatalogNotice(const std::string& databasePath) {
    return "The catalog " + databasePath + " could not be opened: ratings and edits are not saved this session.";
}

void reportClosedCatalog(const std::string& databasePath, const std::string& error) {
    log(levels::error, "[CatalogManager]", "ERROR initializing:", error);
    notifyFromAnyThread(closedCatalogNotice(databasePath));
}

std::string setAsideCatalogNotice(const std::string& databasePath, const std::string& aside) {
    return "The catalog " + databasePath + " was damaged. It was set aside as " + aside +
           " and a new catalog was started: ratings and edits are saved in it.";
}

void reportSetAsideCatalog(const std::string& databasePath, const std::string& aside, const std::string& error) {
    log(levels::error, "[CatalogManager]", "Damaged catalog set aside:", error, aside);
    notifyFromAnyThread(setAsideCatalogNotice(databasePath, aside));
}

std::string damagedKeptWritesNotice(const std::string& path, const std::string& aside, const std::string& why) {
    std::string text = "The catalog changes kept when Lumivant last closed could not be read from " + path;
    text += " (";
    text += why;
    text += "), so they were not stored. ";
    text += aside.empty() ? "The file stays where it is." : "The file was set aside as " + aside + ".";
    return text;
}

void reportDamagedKeptWrites(const std::string& path, const std::string& aside, const std::string& why) {
    log(levels::error, "[CatalogManager]", "Kept catalog changes damaged:", path, why, aside);
    notifyFromAnyThread(damagedKeptWritesNotice(path, aside, why));
}

std::string unstoredChangesNotice(std::size_t dropped, std::size_t failed) {
    std::string text;
    if (dropped > 0) {
        text = "The catalog stayed locked by another program: " + changes(dropped) +
               " (ratings, edits, snapshots or projects) could not be stored.";
    }
    if (failed > 0) {
        // Appended piece by piece: GCC 12 reports a false overlap (-Wrestrict) for a literal put
        // before a temporary string once this is inlined beside other code.
        if (!text.empty())
            text += ' ';
        text += "The catalog refused ";
        text += changes(failed);
        text += " (ratings, edits, snapshots or projects): they could not be stored.";
    }
    return text;
}

std::string unkeptChangesQuestion(std::size_t count, const std::string& folder, const std::string& why) {
    std::string text = "Another program holds the catalog, and ";
    text += changes(count);
    text += " (ratings, edits, snapshots or projects) could not be kept for the next start in ";
    text += folder;
    text += " (";
    text += why;
    text += "). Make room there or close the other program, then try again. Quitting now loses them.";
    return text;
}

void reportUnstoredChanges(std::size_t dropped, std::size_t failed, const std::function<void()>& then) {
    log(levels::error, "[CatalogManager]", "Changes not stored:", dropped, "while the catalog stayed busy,", failed,
        "refused");
    notifyFromAnyThread(unstoredChangesNotice(dropped, failed), then);
}

} // namespace lumivant
