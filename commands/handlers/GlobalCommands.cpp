/*
 * Carries out the application-wide commands: preferences, update check, metadata and the refresh
 * after a profile reload. The dialogs are built on the stack and go through runCentred, which
 * returns only after a dialog is closed, so code after such a call sees the state the user left
 * behind. The overloads without arguments pass on the shared update service, while the others work
 * on the one they are given. The profile refresh shows no dialog: it works on the session's edit
 * and then publishes a request for new preset renders.
 */
#include "commands/handlers/GlobalCommands.h"

#include "app/UIStateStore.h"
#include "commands/handlers/HandlerState.h"
#include "app/UpdateCheckService.h"
#include "catalog/BrowserModel.h"
#include "catalog/FsUtil.h"
#include "imaging/ImageDataCache.h"
#include "profiles/CoreAssetsManager.h"
#include "session/EditorSession.h"
#include "ui/MetadataDialog.h"
#include "ui/SettingsDialog.h"

#include <QWidget>

namespace lumivant::commands {

namespace {


// The one image the metadata is about: the editor's, or the browser's single selection.
std::string metadataPath() {
    const EditorSession& session = EditorSession::instance();
    // An open document wins over whatever is selected in the browser.
    if (const Document* document = session.currentDocument()) return document->path;
    const BrowserModel& model = BrowserModel::instance();
    if (model.selectedItems().size() != 1) return {};
    const std::string& item = model.selectedItems().front();
    // While projects are shown the selected items are project entry ids, which must first be
    // turned into a path; otherwise the item is the path itself.
    return store().isProjectsFunction() ? model.projectEntryPath(item) : item;
}

// The size is adjusted first because centring reads dialog.size(). A widget that is no QDialog is
// only sized and moved, without being shown here.
void runCentred(QWidget& dialog, QWidget* mainWindow) {
    dialog.adjustSize();
    centerOnMainWindow(&dialog, mainWindow);
    if (auto* modal = qobject_cast<QDialog*>(&dialog)) modal->exec();
}

} // namespace

// For a window at (100, 50) of 1200 x 800 and a dialog of 500 x 300, the dialog goes to (100 +
// 350, 50 + 250) = (450, 300). A dialog wider than the window gets a negative offset and sticks
// out equally on both sides.
void centerOnMainWindow(QWidget* dialog, QWidget* mainWindow) {
    if (!dialog || !mainWindow) return;
    const QPoint origin = mainWindow->pos();
    const QSize outer = mainWindow->size();
    const QSize inner = dialog->size();
    dialog->move(origin.x() + (outer.width() - inner.width()) / 2, origin.y() + (outer.height() - inner.height()) / 2);
}

void showSettingsDialog(const QString& section) {
    SettingsDialog dialog(store().mainWindow, section);
    runCentred(dialog, store().mainWindow);
}

void showSettings() { showSettings(UpdateCheckService::instance()); }

void showSettings(UpdateCheckService& updates) {
    const bool available = updates.isUpdateAvailable();
    // The page reads the flag while it is shown; the update counts as seen once it was.
    showSettingsDialog(available ? QStringLiteral("Software Update") : QString());
    // Uses the value read before the dialog opened. An update found while the first page was
    // showing keeps its flag and is offered next time.
    if (available) updates.clearUpdateAvailable();
}

void checkForUpdates() { checkForUpdates(UpdateCheckService::instance()); }

void checkForUpdates(UpdateCheckService& updates) {
    // Requested before the dialog opens, because the next call blocks until it is closed.
    updates.requestVersionInfo();
    showSettingsDialog(QStringLiteral("Software Update"));
}

void showMetadata() {
    const std::string path = metadataPath();
    if (path.empty()) return;
    ImageDataCache& cache = ImageDataCache::instance();
    ImageMetadata metadata;
    QSize size;
    // A cached entry supplies both metadata and dimensions. Without one the metadata is read from
    // the path, and size stays the invalid QSize it was constructed as.
    if (const std::optional<ImageDataCache::Entry> entry = cache.get(path)) {
        metadata = entry->metadata;
        size = QSize(entry->width, entry->height);
    } else {
        metadata = ImageDataCache::readMetadata(path);
    }
    MetadataDialog dialog(metadata, QString::fromStdString(fsutil::fileName(path)), size, store().mainWindow);
    runCentred(dialog, store().mainWindow);
}

void reinitReloadedProfiles() {
    const CoreAssetsManager& assets = CoreAssetsManager::instance();
    if (!assets.hasFilmProfiles()) return;
    EditorSession& session = EditorSession::instance();
    if (std::optional<EditSettings> edit = session.editSettings()) {
        const std::string defaultId = CoreAssetsManager::defaultFilmProfileId();
        if (edit->state.film.profile.id == defaultId) {
            // The edit stays as it is (a first start: the image was opened before the profiles
            // were installed): no step to undo, nothing modified; the film is rendered anew.
            session.refreshProfileReferences();
        } else {
            edit->state.film.profile.id = defaultId;
            // The edit with the replaced profile id goes through the normal path, with its
            // skip_history left as it was.
            session.applyEditSettings(*edit, true, false);
        }
    }
    // Outside the edit branch, so the preset renders are requested even when no image is open.
    store().uiState().editor.presetRenderRequested = true;
    store().publish();
}

void cancelVariants() { store().switchToBrowser(); }

} // namespace lumivant::commands
