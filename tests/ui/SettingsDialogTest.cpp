// The preferences dialog shown for real: its pages and initial page, every box written through to
// settings.json at once, the device list and its placeholder, the beta log box, the update page
// against the installed update check and against the application's update service asking a
// server on 127.0.0.1, the film-profile button's order and the download guard.
#include "ui/SettingsDialog.h"
#include "ui/SettingsPages.h"
#include "ui/UpdateCheckAccess.h"

#include "app/Paths.h"
#include "app/UpdateCheckService.h"
#include "app/Settings.h"
#include "commands/CommandContainer.h"
#include "commands/CommandKeys.h"
#include "commands/CommandManager.h"
#include "commands/Command.h"
#include "session/DeviceManager.h"
#include "session/LumivantProcessor.h"
#include "ui/widgets/ComboBox.h"

#include "ControlsTestSupport.h"
#include "processor/FilmFixtures.h"
#include "support/ConsoleCapture.h"
#include "support/TestEnvironment.h"
#include "support/VersionServer.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace lumivant;
namespace fs = std::filesystem;

namespace {

// Works the preferences dialog through controls found by their text, then checks what happened
// outside it: the settings file, the chosen device, the opened addresses and the installed update
// check. The update tests either install callbacks of their own or use LoopbackUpdatePage, which
// joins a local server, the service and the dialog. The installed update access is shared by the
// whole process, so each of them clears it at the end. settingsText reads the file anew on each
// call and gives an empty string when it cannot be opened, so a search in it then finds nothing.
std::string settingsText() {
    QFile file(QString::fromStdString(paths::settingsFile()));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// Searches by type at any depth, so a page is found whether or not it is the one shown; null when
// there is none.
template <class Page> Page* page(SettingsDialog& dialog) { return dialog.findChild<Page*>(); }

// Gives the first button whose text matches exactly, on hidden pages too, or null. A changed
// caption therefore shows up as a null pointer in the tests.
QPushButton* button(QWidget& root, const QString& text) {
    for (QPushButton* b : root.findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// The box found may lie on a page that is not shown, so a caller that wants to click it has to
// check its visibility first.
QCheckBox* box(QWidget& root, const QString& text) {
    for (QCheckBox* b : root.findChildren<QCheckBox*>())
        if (b->text() == text) return b;
    return nullptr;
}

// Events are processed so that the page change has taken effect before the caller asks what is
// visible.
void showPage(SettingsDialog& dialog, int row) {
    dialog.pageList()->setCurrentRow(row);
    QApplication::processEvents();
}

// Every address handed to the desktop's URL handler, whatever its scheme.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    // Qt calls the handler by the slot's name, so open must remain a slot taking one QUrl. While
    // registered, it receives the addresses in place of the desktop.
    OpenedUrls() {
        for (const char* scheme : kSchemes) QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    // The handlers are global and point to this object, so they have to be removed before it is
    // gone.
    ~OpenedUrls() override {
        for (const char* scheme : kSchemes) QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }

private:
    // One list serves both registration and removal, so the two cannot drift apart. A test address
    // with a further scheme needs that scheme added here.
    static constexpr const char* kSchemes[] = {"https", "http", "file", "ftp"};
};

// The Software Update page of a dialog wired, as start-up wires it, to an update service that asks
// a server on 127.0.0.1.
struct LoopbackUpdatePage {
    // Runs after the members below are built, so the dialog already holds its pages when the
    // pointers are looked up. The pointers are borrowed from the dialog.
    LoopbackUpdatePage() {
        page = dialog.findChild<Section_SoftwareUpdate*>();
        // The labels are told apart by position alone: index 1 is the current version and index 2
        // the status. A label added before them shifts both.
        status = page->findChildren<QLabel*>()[2];
        checkNow = button(*page, QStringLiteral("Check Now"));
        download = button(*page, QStringLiteral("Download"));
    }

    // Clicks "Check Now" and gives the status right after the click, then waits for the answer.
    QString checkNowAndWait() {
        // Created before the click so that it watches from the start. Its wait succeeds only on a
        // signal that arrives during the wait, so the answer must come through the event loop and
        // not within the click.
        QSignalSpy completed(&service, &UpdateCheckService::checkCompleted);
        QTest::mouseClick(checkNow, Qt::LeftButton);
        // Read before the event loop runs again; after the wait the answer has already replaced
        // this text.
        const QString shown = status->text();
        EXPECT_FALSE(download->isVisible()) << "hidden while the check runs";
        EXPECT_TRUE(completed.wait(10000));
        return shown;
    }

    // The service's access installed for the dialog's life (made after it, gone before it).
    struct Installed {
        explicit Installed(UpdateCheckService& service) { installUpdateCheckAccess(service.access()); }
        ~Installed() { installUpdateCheckAccess({}); }
    };

    // The order of these members matters. The service needs the server's address, and the access
    // must be installed before the dialog is built. Destruction runs backwards: dialog, access,
    // service, server, so nothing outlives what it uses.
    test::VersionServer server;
    UpdateCheckService service{server.url()};
    Installed installed{service};
    SettingsDialog dialog{nullptr, QStringLiteral("Software Update")};
    Section_SoftwareUpdate* page = nullptr;
    QLabel* status = nullptr;
    QPushButton* checkNow = nullptr;
    QPushButton* download = nullptr;
};

} // namespace

TEST(SettingsDialog, TitleSizeOrderAndInitialPage) {
    test::controlsApplication();
    SettingsDialog dialog(nullptr, QStringLiteral("Software Update"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Preferences"));
    EXPECT_EQ(dialog.minimumSize(), QSize(800, 600));
    EXPECT_EQ(dialog.maximumSize(), QSize(800, 600));
    EXPECT_EQ(dialog.pageList()->width(), 200);
    QStringList titles;
    for (int i = 0; i < dialog.pageList()->count(); ++i) titles << dialog.pageList()->item(i)->text();
    EXPECT_EQ(titles, (QStringList{"Film Profiles", "Processing", "Maintenance", "Keyboard Shortcuts",
                                   "Software Update", "Experimental"}));
    // Rows count from 0, so "Software Update", the fifth title, is row 4; the list and the page
    // stack must agree on it.
    EXPECT_EQ(dialog.pageList()->currentRow(), 4);
    EXPECT_EQ(dialog.pageStack()->currentIndex(), 4);
    // A title that matches no page falls back to the first one.
    SettingsDialog unknown(nullptr, QStringLiteral("Nothing"));
    EXPECT_EQ(unknown.pageList()->currentRow(), 0);
    for (const char* text : {"Update Film Profiles", "Open Log Folder", "Check Now", "Download"}) {
        ASSERT_NE(button(dialog, QString::fromLatin1(text)), nullptr) << text;
        EXPECT_EQ(button(dialog, QString::fromLatin1(text))->maximumWidth(), 140) << text;
    }
    EXPECT_EQ(page<Section_GPU>(dialog)->deviceCombo()->maximumWidth(), 370);
}

TEST(SettingsDialog, EveryBoxIsWrittenToTheFileAtOnce) {
    test::controlsApplication();
    SettingsDialog dialog;
    ASSERT_TRUE(test::showInFront(dialog));
    const std::pair<QString, std::string> boxes[] = {
        {"Prefer shared memory instead of GPU RAM", "prefer shared memory"},
        {"Check for updates automatically", "check for updates automatically"},
        {"Check for beta updates", "check for beta updates"},
        {"Show Waveform", "show waveform"},
        {"High resolution Histogram/Waveform", "high res inspector"},
        {"Prefer 16-bit processing for RAW and high-bit-depth images", "prefer 16 bit processing"},
    };
    // The table does not say which page holds a box, so the pages are shown in turn until the box
    // is visible.
    for (const auto& [text, key] : boxes) {
        for (int row = 0; row < dialog.pageList()->count(); ++row) {
            showPage(dialog, row);
            if (QCheckBox* b = box(dialog, text); b != nullptr && b->isVisible()) {
                // The opposite of the present state is expected, so the test does not depend on
                // what was saved before: a checked box must leave "false" in the file.
                const bool wanted = !b->isChecked();
                // Clicks near the left edge, on the box itself. A check box reacts only over its
                // indicator and text, so the middle of a wide one could miss.
                QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, b->height() / 2));
                // The file is read straight after the click with no events processed in between,
                // so a delayed write would fail. The search also fixes the format: one space after
                // the colon.
                EXPECT_NE(settingsText().find("\"" + key + "\": " + (wanted ? "true" : "false")), std::string::npos)
                    << key;
                break;
            }
        }
    }
}

TEST(SettingsDialog, DevicesListedOnceAndThePlaceholderChangesNothing) {
    test::controlsApplication();
    GpuDeviceManager& manager = DeviceManager::instance(); // first: a new manager would replace an unknown saved device
    ASSERT_TRUE(manager.hasSavedDevice()) << "an OpenCL device is needed";
    SystemSettings& system = Settings::instance().system;
    const std::string kept = system.deviceId.get();
    // An id that matches no device is what makes the placeholder the current entry.
    system.deviceId = std::string("no such device");
    SettingsDialog dialog(nullptr, QStringLiteral("Processing"));
    ASSERT_TRUE(test::showInFront(dialog));
    auto* gpu = page<Section_GPU>(dialog);
    ComboBox* combo = gpu->deviceCombo();
    gpu->hide();
    gpu->show(); // a second show reloads without duplicates
    const auto& devices = manager.devices();
    // The placeholder is one extra entry at the end: with two devices the count is 3 and the
    // placeholder has index 2.
    ASSERT_EQ(combo->count(), static_cast<int>(devices.size()) + 1);
    for (std::size_t i = 0; i < devices.size(); ++i) {
        EXPECT_EQ(combo->itemText(static_cast<int>(i)).toStdString(), devices[i].label);
    }
    const int placeholder = combo->count() - 1;
    EXPECT_EQ(combo->currentIndex(), placeholder);
    EXPECT_EQ(combo->currentText(), QStringLiteral("No Device selected"));
    // Emitted by hand because Qt sends activated only for a user's choice, not when the index is
    // set from code.
    emit combo->activated(placeholder);
    EXPECT_EQ(system.deviceId.get(), "no such device") << "the placeholder is not a device";

    // The user picks the device and then the placeholder, still listed: the device stays chosen
    // and processing runs on it.
    const int chosen = static_cast<int>(std::find_if(devices.begin(), devices.end(),
                                                     [&](const DeviceEntry& d) { return d.label == kept; }) -
                                        devices.begin());
    // When no label matches, the search ends at the device count, which is the placeholder's own
    // index. With two devices that is 2, and 2 < 2 fails here before a wrong entry is picked.
    ASSERT_LT(chosen, placeholder);
    combo->setCurrentIndex(chosen);
    emit combo->activated(chosen);
    EXPECT_EQ(system.deviceId.get(), kept);
    // The display moves to the placeholder while the stored id must stay, so from here on the two
    // differ on purpose.
    combo->setCurrentIndex(placeholder);
    emit combo->activated(placeholder);
    EXPECT_EQ(system.deviceId.get(), kept);

    // Taken from the manager after the choice and handed back below once processing is done.
    const void* queue = manager.commandQueue();
    ASSERT_NE(queue, nullptr) << "a queue of the chosen device";
    const std::vector<float> pixels = test::randomPixels(24, 16, 7);
    // The matrix wraps the vector's memory without copying, so pixels has to live as long as
    // input. It has 16 rows of 24 pixels with four floats each; the cast is there because the
    // constructor takes a non-const pointer.
    const cv::Mat input(16, 24, CV_32FC4, const_cast<float*>(pixels.data()));
    LumivantProcessor processor;
    processor.setInput(input);
    State nothing = test::nothingBuilt();
    processor.process(nothing, queue, true);
    manager.releaseCommandQueue(queue);
    ASSERT_EQ(processor.output().size(), input.size());
    // The infinity norm is the largest single difference, so 0 means that no channel of any pixel
    // changed.
    EXPECT_EQ(cv::norm(processor.output(), input, cv::NORM_INF), 0.0) << "a chain that changes nothing ran";
    // Puts the saved device back for whatever runs later in this process.
    system.deviceId = kept;
}

TEST(SettingsDialog, BetaLogBoxCheckedAndDisabledWhateverTheSetting) {
    test::controlsApplication();
    for (const bool enabled : {false, true}) {
        // Set before the dialog is built, so that each round starts with a new page that could
        // have picked the value up.
        Settings::instance().system.enableLog = enabled;
        SettingsDialog dialog(nullptr, QStringLiteral("Maintenance"));
        ASSERT_TRUE(test::showInFront(dialog));
        QCheckBox* log = box(dialog, QStringLiteral("Enable Lumivant Log (always enabled in Beta versions)"));
        ASSERT_NE(log, nullptr);
        EXPECT_TRUE(log->isChecked()) << enabled;
        EXPECT_FALSE(log->isEnabled()) << enabled;
    }
}

// The folder goes to the desktop's opener (here a script of the test first on PATH) as one URL.
TEST(SettingsDialog, OpenLogFolderRevealsTheLogsFolder) {
    test::controlsApplication();
    const fs::path bin = test::makeTempDir("lumivant-opener");
    const fs::path record = bin / "opened";
    {
        std::ofstream script(bin / "xdg-open");
        // The script writes one argument per line to a side file and then renames it. The record
        // thus appears complete, and waiting for it to exist is enough. The stream is closed at
        // the end of this block, before the script can be run.
        script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record.string() << ".part'\nmv '" << record.string()
               << ".part' '" << record.string() << "'\n";
    }
    // Without the execute permission the lookup on PATH would pass the script over.
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    SettingsDialog dialog(nullptr, QStringLiteral("Maintenance"));
    ASSERT_TRUE(test::showInFront(dialog));
    // PATH is changed only around this click, so the opener must be looked up while the click is
    // handled.
    QTest::mouseClick(button(dialog, QStringLiteral("Open Log Folder")), Qt::LeftButton);
    ::setenv("PATH", path.c_str(), 1);
    (void)QTest::qWaitFor([&] { return fs::exists(record); }, 60000); // told below when it did not run
    std::ifstream opened(record);
    std::string url;
    ASSERT_TRUE(std::getline(opened, url)) << "the opener ran";
    // toLocalFile gives an empty string for anything but a file URL, so this checks the scheme as
    // well as the folder. The expected path is normalised so that redundant separators or dots
    // make no difference.
    EXPECT_EQ(QUrl(QString::fromStdString(url)).toLocalFile().toStdString(),
              fs::path(paths::logsDir()).lexically_normal().string());
    EXPECT_TRUE(fs::is_directory(paths::logsDir()));
}

TEST(SettingsDialog, SoftwareUpdatePageFollowsTheCheck) {
    test::controlsApplication();
    // Plays the update check by hand. The callbacks refer to this object, so changing a field
    // changes the next answer without installing anything again.
    struct Fake {
        bool available = false;
        QString latest;
        int requests = 0;
        std::function<void()> completed;
    } fake;
    // Installed before the dialog is built, because the page hands over its completion callback
    // through onCheckCompleted; the test later calls that callback to deliver an answer.
    installUpdateCheckAccess({
        .isUpdateAvailable = [&] { return fake.available; },
        .latestVersion = [&] { return fake.latest; },
        .downloadUrl = [] { return QString(); },
        .requestVersionInfo = [&] { ++fake.requests; },
        .onCheckCompleted = [&](QObject*, std::function<void()> completed) { fake.completed = std::move(completed); },
        .onUpdateStateChanged = {}, // the page does not show the badge
    });
    {
        SettingsDialog dialog(nullptr, QStringLiteral("Software Update"));
        ASSERT_TRUE(test::showInFront(dialog));
        auto* update = page<Section_SoftwareUpdate>(dialog);
        QList<QLabel*> labels = update->findChildren<QLabel*>();
        ASSERT_GE(labels.size(), 3);
        EXPECT_EQ(labels[1]->text(), QStringLiteral("Current version: 1.0.0-beta3"));
        QLabel* status = labels[2];
        QPushButton* download = button(*update, QStringLiteral("Download"));
        EXPECT_EQ(status->text(), QString()) << "no answer yet";
        QTest::mouseClick(button(*update, QStringLiteral("Check Now")), Qt::LeftButton);
        EXPECT_EQ(status->text(), QStringLiteral("Checking for updates..."));
        EXPECT_FALSE(download->isVisible());
        EXPECT_EQ(fake.requests, 1);
        fake.available = true;
        fake.latest = QStringLiteral("1.1.0");
        // The page reads the answer within this call, so the label can be checked at once without
        // waiting.
        fake.completed();
        EXPECT_EQ(status->text(), QStringLiteral("A new version is available: 1.1.0"));
        EXPECT_TRUE(download->isVisible());
        fake.available = false;
        fake.completed();
        EXPECT_EQ(status->text(), QStringLiteral("You are up to date."));
        EXPECT_FALSE(download->isVisible());
    }
    fake.available = true;
    // Opened on another page on purpose: the update page is built along with the dialog, and its
    // status must be filled without being shown or asked.
    SettingsDialog built(nullptr, QStringLiteral("Experimental"));
    EXPECT_TRUE(page<Section_SoftwareUpdate>(built)->findChildren<QLabel*>()[2]->text().endsWith("1.1.0"))
        << "a page built while an update is known names it";
    // The callbacks refer to a local variable, so they must not stay installed after the test.
    installUpdateCheckAccess({});
}

TEST(SettingsDialog, OnlyHttpsDownloadAddressesAreOpened) {
    test::controlsApplication();
    // Each of these must be refused: two other schemes, a host name with a space in it, and an
    // empty address.
    for (const char* address : {"http://example.com/a.exe", "file:///etc/passwd", "https://exa mple.com/", ""}) {
        EXPECT_FALSE(Section_SoftwareUpdate::openDownloadUrl(QString::fromLatin1(address))) << address;
    }
}

TEST(SettingsDialog, UpdateFilmProfilesClosesTheDialogFirst) {
    test::controlsApplication();
    SettingsDialog dialog;
    ASSERT_TRUE(test::showInFront(dialog));
    std::vector<std::string> order;
    // Both handlers append to the same list, so its order is the order of events.
    QObject::connect(&dialog, &QDialog::finished, [&] { order.push_back("closed"); });
    auto command = CommandManager::instance().command(ck::global::ShowUpdateProfiles);
    ASSERT_TRUE(command);
    // The dialog is given as context so that the connection ends with it; the command comes from a
    // shared manager and can outlive the local list. Closing does not destroy the dialog, which
    // lives on the stack, so the command is still heard afterwards.
    QObject::connect(command.get(), &commands::Command::act, &dialog, [&] { order.push_back("command"); });
    QTest::mouseClick(button(dialog, QStringLiteral("Update Film Profiles")), Qt::LeftButton);
    (void)QTest::qWaitFor([&] { return order.size() >= 2; }, 20000);
    EXPECT_EQ(order, (std::vector<std::string>{"closed", "command"}));
}

TEST(SettingsDialog, SoftwareUpdatePageAsksTheServer) {
    test::controlsApplication();
    LoopbackUpdatePage update;
    ASSERT_TRUE(test::showInFront(update.dialog));
    EXPECT_EQ(update.page->findChildren<QLabel*>()[1]->text(), QStringLiteral("Current version: 1.0.0-beta3"));
    EXPECT_EQ(update.status->text(), QString()) << "not asked yet";
    // The running version is 1.0.0-beta3. The plain 1.0.0 counts as newer than its betas, and
    // beta10 as newer than beta3, which a comparison as text would get wrong because "1" sorts
    // before "3". The equal version stands between the two, so the button has to hide and then
    // appear again.
    const struct {
        const char* version;
        QString status;
        bool download;
    } cases[] = {
        {"1.0.0", QStringLiteral("A new version is available: 1.0.0"), true},
        {"1.0.0-beta3", QStringLiteral("You are up to date."), false},
        {"1.0.0-beta10", QStringLiteral("A new version is available: 1.0.0-beta10"), true},
    };
    for (const auto& c : cases) {
        update.server.body = "[" + test::betaEntry(c.version) + "]";
        EXPECT_EQ(update.checkNowAndWait(), QStringLiteral("Checking for updates...")) << c.version;
        EXPECT_EQ(update.status->text(), c.status) << c.version;
        EXPECT_EQ(update.download->isVisible(), c.download) << c.version;
    }
    // Three clicks, three requests: neither building nor showing the page asks the server by
    // itself.
    EXPECT_EQ(update.server.requests, 3);
    EXPECT_EQ(update.server.lastPath, "/version-flat.json");
}

TEST(SettingsDialog, SoftwareUpdatePageStaysUsableWhenTheServerNeverAnswers) {
    test::controlsApplication();
    LoopbackUpdatePage update;
    ASSERT_TRUE(test::showInFront(update.dialog));
    update.server.silent = true;
    // Far below the ten seconds that checkNowAndWait allows, so the service gives up well before
    // the test does.
    update.service.setTransferTimeoutMs(300);
    // The GUI thread goes on while the request waits: a timer of the dialog keeps firing.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    // The second round shows that a request that timed out does not block the next one.
    for (int round = 1; round <= 2; ++round) {
        EXPECT_EQ(update.checkNowAndWait(), QStringLiteral("Checking for updates..."));
        EXPECT_EQ(update.server.requests, round) << "the button asks again";
        EXPECT_EQ(update.status->text(), QString()) << "no answer: the status is cleared, not left checking";
        EXPECT_FALSE(update.download->isVisible());
        EXPECT_TRUE(update.checkNow->isEnabled());
    }
    // Two waits of about 300 ms leave room for roughly 30 ticks of 20 ms. Asking for 5 tolerates a
    // slow machine but still fails if the thread was blocked throughout.
    EXPECT_GE(ticks, 5);
    // A later answer is shown as usual.
    update.server.silent = false;
    update.server.body = "[" + test::betaEntry("2.0.0") + "]";
    update.checkNowAndWait();
    EXPECT_EQ(update.status->text(), QStringLiteral("A new version is available: 2.0.0"));
}

TEST(SettingsDialog, DownloadOpensOnlyAnHttpsAddressAndLogsOneLineForAnother) {
    test::controlsApplication();
    struct Case {
        const char* address;
        bool opened;
    } cases[] = {
        {"https://example.invalid/lumivant-2.0.0", true},
        {"http://example.invalid/lumivant-2.0.0", false},
        {"file:///etc/passwd", false},
        {"ftp://example.invalid/lumivant", false},
        {"https://exa mple.invalid/", false},
    };
    for (const Case& c : cases) {
        // A new page and server for each address, so neither the status nor the opened addresses
        // carry over.
        LoopbackUpdatePage update;
        ASSERT_TRUE(test::showInFront(update.dialog));
        // In place before the click, so that an accepted address is recorded and not handed to the
        // desktop.
        OpenedUrls urls;
        update.server.body = "[" + test::betaEntry("2.0.0", c.address) + "]";
        std::string logged;
        {
            const test::ConsoleCapture console;
            update.checkNowAndWait();
            // The button is offered for a refused address too; the decision falls at the click,
            // not when the answer is shown.
            ASSERT_TRUE(update.download->isVisible()) << c.address;
            QTest::mouseClick(update.download, Qt::LeftButton);
            QApplication::processEvents();
            // Taken while the capture is still active and kept outside its block, so that the
            // checks below run with the console back to normal.
            logged = console.ownLines();
        }
        const auto lines = std::count(logged.begin(), logged.end(), '\n');
        if (c.opened) {
            // Comparing the whole list also rules out a second opening of the same address.
            EXPECT_EQ(urls.opened, QList<QUrl>{QUrl(QString::fromLatin1(c.address))});
            EXPECT_EQ(lines, 0) << logged;
        } else {
            EXPECT_TRUE(urls.opened.isEmpty()) << c.address;
            EXPECT_EQ(lines, 1) << logged;
            EXPECT_NE(logged.find(std::string("Ignored download address: ") + c.address), std::string::npos)
                << logged;
        }
    }
}

#include "SettingsDialogTest.moc"
