// The exit and the catalog changes another program kept the catalog from taking: when no file can
// keep them for the next start either (the catalog folder cannot be written), the user is asked,
// with why, and may make room and try again; only quitting without them leaves them. Each test in
// a process of its own: the catalog is one repository for the process.
#include "app/ExitWait.h"
#include "app/Paths.h"
#include "catalog/CatalogRepository.h"
#include "catalog/KeptCatalogWrites.h"

#include "support/DialogWatcher.h"
#include "support/TestApplication.h"
#include "support/UnwritableFolder.h"

#include <QAbstractButton>
#include <QApplication>

#include <sqlite3.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

using namespace lumivant;

namespace {

namespace fs = std::filesystem;

// Another program's write lock on the catalog, held while it lives.
class HeldCatalog {
public:
    explicit HeldCatalog(const fs::path& folder) {
        sqlite3_open((folder / "catalog.db").c_str(), &other_);
        held_ = sqlite3_exec(other_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~HeldCatalog() { release(); }
    // The other program closed.
    void release() {
        if (other_ == nullptr) return;
        sqlite3_exec(other_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(std::exchange(other_, nullptr));
    }
    bool held() const { return held_; }

private:
    sqlite3* other_ = nullptr;
    bool held_ = false;
};

// The exit with a rating the held catalog has not taken, and a catalog folder nothing can be
// written in.
struct UnkeptExit {
    UnkeptExit() { rated = catalog.setRating(id, 4); }
    std::unique_ptr<QApplication> app = test::makeTestApplication<QApplication>("app_exit_kept_changes_test");
    const CatalogRepository& catalog = CatalogRepository::instance();
    const fs::path folder = catalog.keptWritesFolder();
    std::string id = catalog.insertEntry("/p/a.jpg");
    HeldCatalog held{folder};
    bool rated = false;
    test::UnwritableFolder unwritable{folder};
};

constexpr std::chrono::milliseconds kShortWait{300};

// The folder the held exit keeps its changes in, read by the process's last step.
std::string keptIn;

// The process's last step, at its end by quick_exit or after the teardown: whether the deadline
// held, and how many changes the next start finds.
void tellHowTheExitEnded() {
    std::size_t kept = 0;
    for (const std::string& file : keptWritesFiles(keptIn)) kept += readKeptWrites(file).writes.size();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(exitDeadline() - ExitClock::now());
    std::fprintf(stderr, "ended %s the exit's deadline (%lld ms left); kept: %zu\n",
                 left.count() >= 0 ? "within" : "after", static_cast<long long>(left.count()), kept);
    std::fflush(nullptr);
}

// The whole exit as main makes it, with a rating another program's lock holds back and the close
// request `ago`: what finishBeforeExit gives back goes to exit(), as main's return does.
[[noreturn]] void exitWithTheCatalogHeld(std::chrono::milliseconds ago) {
    ::alarm(60); // an exit that hangs is a failure, not a stuck run
    std::atexit(tellHowTheExitEnded); // before every service: it runs after their teardown
    std::at_quick_exit(tellHowTheExitEnded);
    const auto app = test::makeTestApplication<QApplication>("app_exit_kept_changes_test");
    const CatalogRepository& catalog = CatalogRepository::instance();
    keptIn = catalog.keptWritesFolder();
    const std::string id = catalog.insertEntry("/p/a.jpg");
    const HeldCatalog held(keptIn);
    if (!held.held() || !catalog.setRating(id, 4) || catalog.pendingWrites() != 1) {
        std::fprintf(stderr, "the catalog was not held\n");
        std::_Exit(1);
    }
    markQuitDecided(ExitClock::now() - ago);
    std::exit(finishBeforeExit(7));
}

// The rating the catalog's database holds for the one entry at the process's end (-1: none), read
// as the next start would.
void tellTheStoredRating() {
    int rating = -1;
    sqlite3* reader = nullptr;
    if (sqlite3_open_v2((keptIn + "/catalog.db").c_str(), &reader, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(reader, "SELECT rating FROM entries", -1, &query, nullptr);
        if (query != nullptr && sqlite3_step(query) == SQLITE_ROW) rating = sqlite3_column_int(query, 0);
        sqlite3_finalize(query);
    }
    sqlite3_close(reader);
    std::fprintf(stderr, "stored rating: %d\n", rating);
    std::fflush(nullptr);
}

// The whole exit as main makes it, with a rating no file can keep while another program holds the
// catalog: asked about it, the user frees the catalog (the other program closed, room made) and
// answers "Quit without them".
[[noreturn]] void quitWithoutTheUnkeptRating() {
    ::alarm(60);
    std::atexit(tellTheStoredRating);
    std::at_quick_exit(tellTheStoredRating);
    auto exit = std::make_unique<UnkeptExit>();
    keptIn = exit->folder.string();
    if (!exit->held.held() || !exit->rated) {
        std::fprintf(stderr, "the catalog was not held\n");
        std::_Exit(1);
    }
    const test::DialogWatcher watcher([&](QDialog& question) {
        exit->unwritable.putBack();
        exit->held.release();
        for (QAbstractButton* button : question.findChildren<QAbstractButton*>()) {
            if (button->text() == "Quit without them") button->click();
        }
    });
    markQuitDecided();
    std::exit(finishBeforeExit(7));
}

// The whole exit after a quit decided `ago`, with nothing left to wait for: which road it leaves by.
[[noreturn]] void exitAfterAQuit(std::chrono::milliseconds ago) {
    ::alarm(60);
    std::atexit([] { std::fprintf(stderr, "left after the teardown\n"); });
    std::at_quick_exit([] { std::fprintf(stderr, "left by quick_exit\n"); });
    const auto app = test::makeTestApplication<QApplication>("app_exit_kept_changes_test");
    markQuitDecided(ExitClock::now() - ago);
    std::exit(finishBeforeExit(7));
}

} // namespace

// One road out, whatever the clock says: a quit with the whole deadline ahead (a fast machine) and
// one with nothing left (a loaded one) leave the same way, the teardown only in a checker build.
TEST(ExitKeptChangesDeathTest, AQuitLeavesByTheSameRoadWhateverTheDeadlineHasLeft) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string road = kTeardownAtExit ? "left after the teardown\n" : "left by quick_exit\n";
    for (const std::chrono::milliseconds ago : {std::chrono::milliseconds(0), std::chrono::milliseconds(10000)}) {
        EXPECT_EXIT(exitAfterAQuit(ago), ::testing::ExitedWithCode(7), road) << "quit " << ago.count() << " ms ago";
    }
}

// "Quit without them" lets the changes go from the asking, not from the catalog: its last try
// still stores what the database takes by then, before the process leaves.
TEST(ExitKeptChangesDeathTest, QuittingWithoutTheChangesLeavesThemTheCatalogsLastTry) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(quitWithoutTheUnkeptRating(), ::testing::ExitedWithCode(7), "stored rating: 4\n");
}

// The quit was decided long before the event loop ended (the editor's closing took most of the
// deadline): the wait for the held catalog takes only what is left of the one deadline, its rating
// is kept in a file, and the process ends within the deadline. With a wait of its own budget it
// ends after.
TEST(ExitKeptChangesDeathTest, AHeldCatalogsWaitTakesWhatTheDeadlineLeavesAndTheExitEndsWithinIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr auto kLeft = kExitTail + std::chrono::milliseconds(300);
    EXPECT_EXIT(exitWithTheCatalogHeld(kExitDeadline - kExitUnseen - kLeft), ::testing::ExitedWithCode(7),
                "ended within the exit's deadline \\([0-9]+ ms left\\); kept: 1\n");
}

// Made room for while the question is shown, the changes are kept at "Try again": asked once, with
// their number, the folder and the system's reason, and the next start finds them.
TEST(ExitKeptChanges, ChangesNoFileCanKeepAreAskedAboutAndKeptOnceThereIsRoom) {
    UnkeptExit exit;
    ASSERT_TRUE(exit.held.held() && exit.rated);
    const test::DialogWatcher watcher([&](QDialog& question) {
        exit.unwritable.putBack();
        for (QAbstractButton* button : question.findChildren<QAbstractButton*>()) {
            if (button->text() == "Try again") button->click();
        }
    });
    waitForBackgroundWorkBeforeExit(kShortWait);
    ASSERT_EQ(watcher.seen().size(), 1u) << "the user was not asked, or asked again after the room was made";
    const std::string& text = watcher.seen()[0].text;
    for (const std::string& part : {std::string("1 change "), exit.folder.string(), std::string(std::strerror(ENOTDIR))}) {
        EXPECT_NE(text.find(part), std::string::npos) << part << " not in: " << text;
    }
    EXPECT_EQ(watcher.seen()[0].buttons, (std::vector<std::string>{"Quit without them", "Try again"}));
    EXPECT_EQ(exit.catalog.pendingWrites(), 0u);
    const std::vector<std::string> files = keptWritesFiles(exit.folder.string());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(readKeptWrites(files[0]).writes, (std::vector<CatalogWriteRecord>{{"rating", {exit.id, "4"}}}));
}

// "Quit without them" ends the asking: the changes are left to the catalog's closing, which tries
// them once more.
TEST(ExitKeptChanges, QuittingWithoutTheChangesEndsTheAsking) {
    UnkeptExit exit;
    ASSERT_TRUE(exit.held.held() && exit.rated);
    const test::DialogWatcher watcher(QStringLiteral("Quit without them"));
    waitForBackgroundWorkBeforeExit(kShortWait);
    EXPECT_EQ(watcher.seen().size(), 1u);
    EXPECT_EQ(exit.catalog.pendingWrites(), 1u);
}
