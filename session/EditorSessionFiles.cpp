// The open documents' files on the disk: watched while open with the folders above them, followed
// when they or those folders are renamed within their folder (with what the catalog keeps under
// their paths), and the user told when one is renamed or gone; loaded anew when written again.
#include "session/EditorSession.h"

#include "app/Log.h"
#include "app/UIStateStore.h"
#include "session/Renderer.h"
#include "session/SessionServices.h"

#include <QCoreApplication>
#include <QFileSystemWatcher>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>

namespace lumivant {

namespace {
constexpr const char* kEditorSessionFilesTag = "[Doc Renderer]";

std::string nameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

QStringList sortedUnique(QStringList paths) {
    paths.sort();
    paths.removeDuplicates();
    return paths;
}
} // namespace

std::string fileRenamedNotice(const std::string& from, const std::string& to) {
    return nameOf(from) + " was renamed to " + nameOf(to) + ": its edit goes with it";
}

std::string fileGoneNotice(const std::string& path) {
    return nameOf(path) + " was deleted or moved away while open: its edit is kept under its old name";
}

std::string folderRenamedNotice(const std::string& from, const std::string& to) {
    return "The folder " + nameOf(from) + " was renamed to " + nameOf(to) + ": the edits of its open images go with it";
}

std::string folderGoneNotice(const std::string& folder) {
    return "The folder " + nameOf(folder) +
           " was deleted or moved away while its images were open: their edits are kept under their old paths";
}

void EditorSession::watchDocumentFiles() {
    if (QCoreApplication::instance() == nullptr) return;
    if (!fileWatch_) {
        rewriteRest_.setSingleShot(true);
        rewriteRest_.setInterval(kRewriteRest);
        QObject::connect(&rewriteRest_, &QTimer::timeout, [this] { loadRewrittenFiles(); });
        fileWatch_ = std::make_unique<QFileSystemWatcher>();
        QObject::connect(fileWatch_.get(), &QFileSystemWatcher::fileChanged, fileWatch_.get(),
                         [this](const QString&) { followDocumentFiles(); });
        // A folder above a document renamed tells only the folder that holds it.
        QObject::connect(fileWatch_.get(), &QFileSystemWatcher::directoryChanged, fileWatch_.get(),
                         [this](const QString&) { followDocumentFiles(); });
    }
    QStringList files;
    QStringList folders;
    for (Document& document : documents_) {
        if (document.pathIdentities.empty()) document.pathIdentities = fsutil::identityChainOf(document.path);
        if (document.pathIdentities.empty()) continue; // never seen on the disk
        // What is gone is not watched (the watcher refuses it); what is left above it still is.
        if (fsutil::identityOf(document.path)) files << QString::fromStdString(document.path);
        for (std::filesystem::path folder = std::filesystem::path(document.path).parent_path(); !folder.empty();
             folder = folder.parent_path()) {
            if (fsutil::identityOf(folder.string())) folders << QString::fromStdString(folder.string());
            if (folder == folder.parent_path()) break;
        }
    }
    files = sortedUnique(files);
    folders = sortedUnique(folders);
    // Unchanged (most calls): the watches stay, so no change between two calls goes unseen.
    if (sortedUnique(fileWatch_->files()) == files && sortedUnique(fileWatch_->directories()) == folders) return;
    if (const QStringList watched = fileWatch_->files() + fileWatch_->directories(); !watched.isEmpty()) {
        fileWatch_->removePaths(watched);
    }
    if (!files.isEmpty()) fileWatch_->addPaths(files);
    if (!folders.isEmpty()) fileWatch_->addPaths(folders);
}

void EditorSession::followDocumentFiles() {
    bool moved = false;
    bool rewritten = false;
    std::vector<std::string> notices;
    for (Document& document : documents_) {
        const std::optional<fsutil::FileIdentity> now = fsutil::identityOf(document.path);
        if (now && !document.pathIdentities.empty() && document.pathIdentities.front() != *now) {
            document.rewritten = rewritten = true;
        }
        moved = followDocumentFile(document, notices) || moved;
    }
    if (rewritten) rewriteRest_.start(); // again: a writer still writing is waited for
    // Images of one folder share its notice.
    UIStateStore& store = UIStateStore::instance();
    for (std::size_t i = 0; i < notices.size(); ++i) {
        if (std::find(notices.begin(), notices.begin() + static_cast<std::ptrdiff_t>(i), notices[i]) ==
            notices.begin() + static_cast<std::ptrdiff_t>(i)) {
            store.showNotification(notices[i], NoticeKind::followed);
        }
    }
    if (moved) {
        publishDocuments();
        store.publish(); // the status bar names the file
    }
    watchDocumentFiles();
}

void EditorSession::loadRewrittenFiles() {
    std::vector<std::string> rewritten;
    for (Document& document : documents_) {
        if (!std::exchange(document.rewritten, false)) continue;
        log(levels::info, kEditorSessionFilesTag, "An open file was written again; loaded anew:", document.path);
        rewritten.push_back(document.path);
        // Its pictures are of the old file: the first picture of it comes from the new load.
        document.filmedPreview.reset();
        document.filmedPreviewRead = true;
        if (document.renderer) document.renderer->setEditSettings(document.editSettings);
    }
    if (!rewritten.empty()) SessionServices::keepTracesCurrent(rewritten);
}

bool EditorSession::followDocumentFile(Document& document, std::vector<std::string>& notices) {
    if (fsutil::identityOf(document.path)) {
        // Still there (written again in place, or replaced by a file of the same name): it is the file.
        document.pathIdentities = fsutil::identityChainOf(document.path);
        document.fileGoneTold = false;
        return false;
    }
    if (document.fileGoneTold) return false;
    const fsutil::FollowedPath followed = document.pathIdentities.empty()
                                              ? fsutil::FollowedPath{}
                                              : fsutil::followRenamed(document.path, document.pathIdentities);
    const std::string& found = followed.path;
    if (found.empty()) {
        document.fileGoneTold = true;
        const std::string goneFolder = fsutil::outermostMissingFolder(document.path);
        log(levels::warning, kEditorSessionFilesTag, "An open file is gone; its edit is kept under its path:",
            document.path, goneFolder.empty() ? "" : "(its folder is gone)");
        notices.push_back(goneFolder.empty() ? fileGoneNotice(document.path) : folderGoneNotice(goneFolder));
        return false;
    }
    log(levels::info, kEditorSessionFilesTag, "An open file was renamed or moved:", document.path, "->", found);
    for (const auto& [from, to] : followed.moves) {
        notices.push_back(to == found ? fileRenamedNotice(from, to) : folderRenamedNotice(from, to));
        try {
            if (!SessionServices::movePath(from, to)) {
                log(levels::error, kEditorSessionFilesTag, "The catalog did not follow", from, "->", to);
            }
        } catch (const std::exception& e) {
            log(levels::error, kEditorSessionFilesTag, "The catalog did not follow", from, "->", to, e.what());
        }
    }
    document.path = found;
    document.pathIdentities = fsutil::identityChainOf(found);
    return true;
}

} // namespace lumivant
