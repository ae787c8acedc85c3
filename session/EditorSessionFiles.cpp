// The open documents' files on the disk: watched while open, followed when renamed within their
// folder, and the user told when one is renamed or gone.
#include "session/EditorSession.h"

#include "app/Log.h"
#include "app/UIStateStore.h"

#include <QCoreApplication>
#include <QFileSystemWatcher>

#include <filesystem>

namespace lumivant {

namespace {
constexpr const char* kEditorSessionFilesTag = "[Doc Renderer]";

std::string nameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }
} // namespace

std::string fileRenamedNotice(const std::string& from, const std::string& to) {
    return nameOf(from) + " was renamed to " + nameOf(to) + ": its edit goes with it";
}

std::string fileGoneNotice(const std::string& path) {
    return nameOf(path) + " was deleted or moved away while open: its edit is kept under its old name";
}

void EditorSession::watchDocumentFiles() {
    if (QCoreApplication::instance() == nullptr) return;
    if (!fileWatch_) {
        fileWatch_ = std::make_unique<QFileSystemWatcher>();
        QObject::connect(fileWatch_.get(), &QFileSystemWatcher::fileChanged, fileWatch_.get(),
                         [this](const QString&) { followDocumentFiles(); });
    }
    if (const QStringList watched = fileWatch_->files(); !watched.isEmpty()) fileWatch_->removePaths(watched);
    QStringList paths;
    for (Document& document : documents_) {
        if (!document.fileIdentity) document.fileIdentity = fsutil::identityOf(document.path);
        if (document.fileIdentity) paths << QString::fromStdString(document.path);
    }
    paths.removeDuplicates();
    if (!paths.isEmpty()) fileWatch_->addPaths(paths);
}

void EditorSession::followDocumentFiles() {
    bool moved = false;
    for (Document& document : documents_) moved = followDocumentFile(document) || moved;
    if (moved) {
        publishDocuments();
        UIStateStore::instance().publish(); // the status bar names the file
    }
    watchDocumentFiles();
}

bool EditorSession::followDocumentFile(Document& document) {
    if (const std::optional<fsutil::FileIdentity> now = fsutil::identityOf(document.path)) {
        // Still there (written again in place, or replaced by a file of the same name): it is the file.
        document.fileIdentity = now;
        document.fileGoneTold = false;
        return false;
    }
    if (document.fileGoneTold) return false;
    const std::string found =
        document.fileIdentity
            ? fsutil::findByIdentity(std::filesystem::path(document.path).parent_path().string(), *document.fileIdentity)
            : std::string();
    UIStateStore& store = UIStateStore::instance();
    if (found.empty()) {
        document.fileGoneTold = true;
        log(levels::warning, kEditorSessionFilesTag, "An open file is gone from its folder; its edit is kept under its path:",
            document.path);
        store.showNotification(fileGoneNotice(document.path));
        return false;
    }
    log(levels::info, kEditorSessionFilesTag, "An open file was renamed:", document.path, "->", found);
    store.showNotification(fileRenamedNotice(document.path, found));
    document.path = found;
    return true;
}

} // namespace lumivant
