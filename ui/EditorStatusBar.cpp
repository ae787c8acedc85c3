/*
 * Fills two labels from the editor session's current document: the image facts on the left, the
 * film caption on the right. Both the UI state and the edit settings trigger the same delayed
 * refresh, which takes its values from the session and not from what was published. Hiding the bar
 * empties both labels at once.
 */
#include "ui/EditorStatusBar.h"

#include "app/UIStateStore.h"
#include "catalog/FsUtil.h"
#include "profiles/CoreAssetsManager.h"
#include "session/EditorSession.h"
#include "session/Renderer.h"
#include "ui/CommandHandlerLinks.h"
#include "ui/StatusBarTexts.h"
#include "ui/widgets/ElidedLabel.h"
#include "ui/widgets/IconButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

namespace lumivant {

EditorStatusBar::EditorStatusBar(QWidget* parent)
    : BaseStatusBar(parent), imageLabel(new ElidedLabel), filmLabel(new ElidedLabel) {
    leftLayout->addWidget(imageLabel);
    rightLayout->insertWidget(1, filmLabel); // after the stretch, before the close button
    // The layout has to be in mainLayout already, since Qt looks it up among that layout's items.
    mainLayout->setStretchFactor(rightLayout, 1);
    subscriptions += UIStateStore::instance().uiStateSubject().subscribe(
        [this](const UIState& state) { updateFromUiState(state); });
    subscriptions += EditorSession::instance().editSettingsSubject().subscribe(
        [this](const EditSettings&) {
            // Edit settings do not carry the panel switch, so it is read from the store; while the
            // bar is hidden an edit starts no timer.
            if (UIStateStore::instance().state().editor.panels.statusBar) scheduleRefresh();
        });
    connect(closeButton, &QPushButton::clicked, this, [] { links::hideEditorStatusBar(); });
}

void EditorStatusBar::updateFromUiState(const UIState& state) {
    const bool shown = state.editor.panels.statusBar;
    setVisible(shown);
    if (!shown) {
        imageLabel->setText(QString());
        filmLabel->setText(QString());
        return;
    }
    scheduleRefresh();
}

void EditorStatusBar::scheduleRefresh() {
    // Tied to the bar's lifetime through the context argument. Calls are not merged: a publication
    // of both subjects runs refresh() twice, the second time normally with unchanged texts.
    QTimer::singleShot(kRefreshDelayMs, this, [this] { refresh(); });
}

void EditorStatusBar::refresh() {
    EditorSession& session = EditorSession::instance();
    // hasDocument() comes before the dereference of currentDocument() below, and is asked after
    // the delay because the document may have been closed meanwhile.
    if (!UIStateStore::instance().isEditorWorkspace() || !session.hasDocument()) {
        return;
    }
    const Document& document = *session.currentDocument();
    const cv::Size prepared = document.renderer->preparedSize();
    // A height of 0 stands for no prepared image, which leaves two cases: a recorded failure or a
    // load still running. A prepared one reads, for example, "a.tif  RGB16  6000x4000" followed by
    // the exposure facts.
    if (prepared.height != 0) {
        imageLabel->setText(QStringLiteral("%1  RGB%2  %3x%4")
                                .arg(QString::fromStdString(fsutil::fileName(document.path)))
                                .arg(document.renderer->bitDepth())
                                .arg(prepared.width)
                                .arg(prepared.height) +
                            cachedExposureFacts(document.path));
    } else if (!document.openFailure.empty()) {
        imageLabel->setText(QString::fromStdString(fileNotOpenedNotice(document.path, document.openFailure)));
    } else {
        // Still loading: the name alone, never the facts of the image shown before.
        imageLabel->setText(QString::fromStdString(fsutil::fileName(document.path)));
    }
    // Set once, not cleared first: an unchanged text then neither lays out nor repaints the bar.
    QString caption;
    const states::FilmProfile& film = document.editSettings.state.film;
    // With the film off or no profile chosen the caption stays empty, and setting it removes the
    // previous document's caption.
    if (film.enabled && !film.profile.id.empty()) {
        caption = QString::fromStdString(CoreAssetsManager::instance().filmCaptionById(film.profile.id));
    }
    filmLabel->setText(caption);
}

} // namespace lumivant
