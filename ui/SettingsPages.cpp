/*
 * Builds the pages of the settings dialog and binds their controls to the application's state.
 * Data flows two ways: a click writes to the live setting and saves it, while loadValues() copies
 * the current state back into the controls. The update page works through a set of optional
 * callbacks, each tested before it is called, and draws its whole status from them in
 * updateStatus().
 */
#include "ui/SettingsPages.h"

#include "app/Paths.h"
#include "app/Settings.h"
#include "app/Version.h"
#include "catalog/FsUtil.h"
#include "commands/CommandKeys.h"
#include "commands/CommandManager.h"
#include "session/DeviceManager.h"
#include "ui/HotkeyListWidget.h"
#include "ui/UpdateCheckAccess.h"
#include "ui/widgets/ComboBox.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace lumivant {

namespace {

constexpr int kButtonWidth = 140;

QPushButton* pageButton(const QString& text) {
    auto* button = new QPushButton(text);
    button->setFixedWidth(kButtonWidth);
    return button;
}

// A box bound to one system setting: written and saved the moment it is clicked.
QCheckBox* settingBox(const QString& text, ThreadSafeValue<bool>& setting) {
    auto* box = new QCheckBox(text);
    box->setChecked(setting.get());
    // Bound to clicked, not toggled: setChecked() emits no clicked, so refreshing a box from its
    // setting does not save again. The lambda holds a reference, so the setting must outlive the
    // box; those passed in this code belong to the Settings instance.
    QObject::connect(box, &QCheckBox::clicked, box, [&setting](bool checked) {
        setting = checked;
        Settings::instance().saveAll();
    });
    return box;
}

} // namespace

Section_FilmProfiles::Section_FilmProfiles(QDialog* dialog) : dialog_(dialog) {
    QPushButton* update = pageButton(QStringLiteral("Update Film Profiles"));
    layout->addWidget(update);
    connect(update, &QPushButton::clicked, this, [this] {
        // Closed before the command runs, so that the dialog is off the screen by then. Without a
        // dialog the command simply runs.
        if (dialog_ != nullptr) {
            dialog_->close();
        }
        CommandManager::instance().execute(ck::global::ShowUpdateProfiles, CommandArgs{});
    });
}

Section_GPU::Section_GPU() : deviceCombo_(new ComboBox) {
    layout->addWidget(new QLabel(QStringLiteral("GPU Device: ")));
    deviceCombo_->setFixedWidth(370);
    layout->addWidget(deviceCombo_);
    layout->addSpacing(20);
    layout->addWidget(settingBox(QStringLiteral("Prefer shared memory instead of GPU RAM"),
                                 Settings::instance().system.preferSharedMemory));
    // activated is emitted only for a user's choice, so filling the list in loadValues() does not
    // set a device.
    connect(deviceCombo_, &QComboBox::activated, this, &Section_GPU::deviceActivated);
}

void Section_GPU::loadValues() {
    deviceCombo_->clear();
    const std::string saved = Settings::instance().system.deviceId.get();
    // Stays -1 when no label equals the saved one; the placeholder is then appended and selected.
    // With devices "A" and "B", a saved "B" gives index 1, while a saved "C" adds the placeholder
    // as index 2 and selects that.
    int current = -1;
    for (const DeviceEntry& device : DeviceManager::instance().logDevices()) {
        deviceCombo_->addItem(QString::fromStdString(device.label));
        if (device.label == saved) {
            current = deviceCombo_->count() - 1;
        }
    }
    if (current < 0) {
        deviceCombo_->addItem(QString::fromLatin1(kNoDevice));
        current = deviceCombo_->count() - 1;
    }
    deviceCombo_->setCurrentIndex(current);
}

void Section_GPU::deviceActivated() {
    // The placeholder names no device: choosing it would leave processing without one.
    const QString text = deviceCombo_->currentText();
    if (text == QLatin1String(kNoDevice)) {
        return;
    }
    // The label doubles as the device's identity: loadValues() compares the saved id with the same
    // text.
    DeviceManager::instance().setDevice(text.toStdString());
}

Section_Maintenance::Section_Maintenance() : beta_(isBetaVersion(appVersionString())) {
    logBox_ = settingBox(QStringLiteral("Enable Lumivant Log"), Settings::instance().system.enableLog);
    if (beta_) {
        // Logging is always on in a beta.
        logBox_->setText(QStringLiteral("Enable Lumivant Log (always enabled in Beta versions)"));
        // Changes only what is shown: no clicked is emitted, so the stored setting keeps its own
        // value.
        logBox_->setChecked(true);
        logBox_->setEnabled(false);
    }
    layout->addWidget(logBox_);
    QPushButton* openLogs = pageButton(QStringLiteral("Open Log Folder"));
    layout->addWidget(openLogs);
    connect(openLogs, &QPushButton::clicked, this, [] { fsutil::revealInFileManager(paths::logsDir()); });
}

void Section_Maintenance::loadValues() {
    // Without beta_ here, a refresh would replace the forced tick with the stored setting.
    logBox_->setChecked(beta_ || Settings::instance().system.enableLog.get());
}

Section_Hotkeys::Section_Hotkeys() : list_(new HotkeyListWidget) { layout->addWidget(list_); }

void Section_Hotkeys::loadValues() {
    // Loaded here and not in the constructor, so the list stays unfilled until the first
    // loadValues() and is loaded again on each later call.
    list_->loadFile(QString::fromStdString(paths::configDir()) + QStringLiteral("/hotkeys.txt"));
}

Section_SoftwareUpdate::Section_SoftwareUpdate()
    : versionLabel_(new QLabel), statusLabel_(new QLabel), downloadButton_(pageButton(QStringLiteral("Download"))) {
    SystemSettings& system = Settings::instance().system;
    layout->addWidget(versionLabel_);
    layout->addSpacing(20);
    statusLabel_->setWordWrap(true);
    layout->addWidget(statusLabel_);
    layout->addSpacing(10);
    QPushButton* checkNow = pageButton(QStringLiteral("Check Now"));
    layout->addWidget(checkNow);
    downloadButton_->setVisible(false);
    layout->addWidget(downloadButton_);
    layout->addSpacing(20);
    layout->addWidget(settingBox(QStringLiteral("Check for updates automatically"), system.checkForUpdatesAutomatically));
    layout->addWidget(settingBox(QStringLiteral("Check for beta updates"), system.checkForBetaUpdates));

    const UpdateCheckAccess& access = updateCheckAccess();
    if (access.onCheckCompleted) {
        access.onCheckCompleted(this, [this] { updateStatus(); });
    }
    connect(checkNow, &QPushButton::clicked, this, [this] {
        // Stays until updateStatus() runs, through the completion callback or the next
        // loadValues(), and replaces the text and decides anew about the button.
        statusLabel_->setText(QStringLiteral("Checking for updates..."));
        downloadButton_->setVisible(false);
        // Fetched again at the click instead of captured, so that a callback set after the page
        // was built is used too.
        if (const UpdateCheckAccess& service = updateCheckAccess(); service.requestVersionInfo) {
            service.requestVersionInfo();
        }
    });
    connect(downloadButton_, &QPushButton::clicked, this, [] {
        if (const UpdateCheckAccess& service = updateCheckAccess(); service.downloadUrl) {
            openDownloadUrl(service.downloadUrl());
        }
    });
    // Built while an update is known: the page names it from the start.
    updateStatus();
}

void Section_SoftwareUpdate::loadValues() {
    versionLabel_->setText(QStringLiteral("Current version: %1").arg(QString::fromStdString(appVersionString())));
    updateStatus();
}

void Section_SoftwareUpdate::updateStatus() {
    const UpdateCheckAccess& access = updateCheckAccess();
    // A callback that is not set counts as no update here and as no known version below.
    const bool available = access.isUpdateAvailable && access.isUpdateAvailable();
    const QString latest = access.latestVersion ? access.latestVersion() : QString();
    if (available) {
        statusLabel_->setText(QStringLiteral("A new version is available: %1").arg(latest));
    } else {
        // An empty version means that none is known, so the label stays blank instead of claiming
        // to be up to date. A known version without an available update gives the claim.
        statusLabel_->setText(latest.isEmpty() ? QString() : QStringLiteral("You are up to date."));
    }
    downloadButton_->setVisible(available);
}

bool Section_SoftwareUpdate::openDownloadUrl(const QString& address) {
    const QUrl url = acceptedDownloadUrl(address);
    // An empty URL stops at the first test, so the desktop is not asked to open it. True means
    // that the URL was accepted and handed over.
    return !url.isEmpty() && QDesktopServices::openUrl(url);
}

Section_Experimental::Section_Experimental() {
    SystemSettings& system = Settings::instance().system;
    // The boxes are kept as members so that loadValues() can set them again when a setting has
    // changed elsewhere.
    waveformBox_ = settingBox(QStringLiteral("Show Waveform"), system.showWaveform);
    highResBox_ = settingBox(QStringLiteral("High resolution Histogram/Waveform"), system.highResInspector);
    sixteenBitBox_ = settingBox(QStringLiteral("Prefer 16-bit processing for RAW and high-bit-depth images"),
                                system.prefer16BitProcessing);
    layout->addWidget(waveformBox_);
    layout->addWidget(highResBox_);
    layout->addWidget(sixteenBitBox_);
}

void Section_Experimental::loadValues() {
    const SystemSettings& system = Settings::instance().system;
    waveformBox_->setChecked(system.showWaveform.get());
    highResBox_->setChecked(system.highResInspector.get());
    sixteenBitBox_->setChecked(system.prefer16BitProcessing.get());
}

} // namespace lumivant
