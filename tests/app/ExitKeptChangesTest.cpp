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

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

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
    ~HeldCatalog() {
        sqlite3_exec(other_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other_);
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

} // namespace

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
