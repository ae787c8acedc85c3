/*
 * Mirrors the session's document list as a row of cells and turns a selection into a document
 * switch. Changes of the list arrive through documentsSubject and end in rebuild(); clicks and
 * arrow steps go the other way, through a short timer, to switchToSelected(). The session's
 * current index is the reference in both directions.
 */
#include "ui/lists/FilmStrip.h"

#include "app/UIStateStore.h"
#include "commands/CommandKeys.h"
#include "commands/CommandManager.h"
#include "session/EditorSession.h"
#include "ui/lists/FilmStripItem.h"
#include "ui/lists/ListStepping.h"

#include <QTimer>

namespace lumivant {

FilmStrip::FilmStrip(QWidget* parent) : BaseListView(Horizontal, parent) {
    setObjectName(QStringLiteral("FilmStrip"));
    setSpacing(QSize(kGap, kGap));
    setItemSize(QSize(kCellSize, kCellSize));
    setMultiSelection(false);
    // Queued: the session publishes from inside its own change of the document list.
    subscriptions += EditorSession::instance().documentsSubject().subscribe([this](int) {
        post([this] { rebuild(); });
    });
    CommandManager& commands = CommandManager::instance();
    commands.addControl(ck::editor::tools::ArrowLeft, nullptr, this, SLOT(key_Left()));
    commands.addControl(ck::editor::tools::ArrowRight, nullptr, this, SLOT(key_Right()));
}

void FilmStrip::rebuild() {
    const EditorSession& session = EditorSession::instance();
    // The editor closed: the cells of its documents (their pictures, their subscriptions) go.
    if (session.documentCount() == 0) {
        setItems({});
        return;
    }
    if (!UIStateStore::instance().isEditorWorkspace() || session.documentCount() < 2) {
        return;
    }
    std::vector<BaseListItem*> cells;
    cells.reserve(session.documents().size());
    for (const Document& document : session.documents()) {
        // A reused cell keeps its loaded and rendered pictures.
        BaseListItem* cell = findItem(document.path);
        cells.push_back(cell != nullptr ? cell : new FilmStripItem(document.path, itemSize(), nullptr));
    }
    setItems(cells);
    // Selected without a click, so that following the session does not start a switch of its own.
    selectIndexQuietly(session.currentIndex());
}

void FilmStrip::switchToSelected() {
    EditorSession& session = EditorSession::instance();
    // Reads the selection when the timer ends, not the index clicked. After clicks on cells 2 and
    // 5 within 40 ms, the first timer already switches to 5.
    const int selected = firstSelectedIndex();
    if (selected >= 0 && selected != session.currentIndex()) {
        session.switchDocument(selected);
    }
}

void FilmStrip::key_Left() { stepSelection(*this, -1); }

void FilmStrip::key_Right() { stepSelection(*this, +1); }

// With the strip as the timer's context object, a pending switch is dropped if the strip is
// destroyed.
void FilmStrip::onItemClicked(int) { QTimer::singleShot(kSwitchDelayMs, this, &FilmStrip::switchToSelected); }

} // namespace lumivant
