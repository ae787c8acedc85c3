#pragma once
// What the catalog's tests of another program's lock share: the lock held as another program
// holds it, and the notifications the user is shown meanwhile.
#include "app/UIStateStore.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <filesystem>
#include <string>
#include <vector>

namespace lumivant::test {

// Another connection's write lock on the catalog in the folder, held until released or gone.
class LockHolder {
public:
    explicit LockHolder(const std::filesystem::path& folder)
        : other_((folder / "catalog.db").string(), SQLite::OPEN_READWRITE) {
        other_.setBusyTimeout(30000); // as another program, it waits out a write under way
        other_.exec("BEGIN EXCLUSIVE");
    }
    ~LockHolder() { release(); }
    // What the holder itself sees of the table: the committed rows (and its own changes).
    int count(const std::string& sql) { return other_.execAndGet(sql).getInt(); }
    void release() {
        if (holding_) {
            other_.exec("ROLLBACK");
            holding_ = false;
        }
    }

private:
    SQLite::Database other_;
    bool holding_ = true;
};

// Notifications of the UI state store while it lives, with the main window counted as shown or not.
class NotificationWatch {
public:
    explicit NotificationWatch(bool windowShown) : previousReady_(UIStateStore::instance().ready) {
        UIStateStore::instance().ready = windowShown;
    }
    ~NotificationWatch() { UIStateStore::instance().ready = previousReady_; }
    std::vector<std::string> texts;

private:
    bool previousReady_;
    rx::Disposable subscription_ =
        UIStateStore::instance().textSubject().subscribe([this](const std::string& text) { texts.push_back(text); });
};

} // namespace lumivant::test
