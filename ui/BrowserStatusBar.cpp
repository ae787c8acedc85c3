/*
 * Turns publications of the UI state into the text of two labels. A publication supplies the
 * visibility switch alone: a shown bar queues a refresh, and that refresh reads the browser model
 * and the catalog afresh. The close button does not hide the bar itself but goes through the
 * command handler links, and the bar disappears when the changed state is published.
 */
#include "ui/BrowserStatusBar.h"

#include "app/UIStateStore.h"
#include "catalog/BrowserModel.h"
#include "catalog/CatalogRepository.h"
#include "catalog/FsUtil.h"
#include "ui/CommandHandlerLinks.h"
#include "ui/StatusBarTexts.h"
#include "ui/widgets/ElidedLabel.h"
#include "ui/widgets/IconButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

namespace lumivant {

BrowserStatusBar::BrowserStatusBar(QWidget* parent)
    : BaseStatusBar(parent), label(new ElidedLabel), catalog_(new ElidedLabel) {
    leftLayout->addWidget(label);
    leftLayout->addWidget(catalog_);
    subscriptions += UIStateStore::instance().uiStateSubject().subscribe(
        [this](const UIState& state) { updateFromUiState(state); });
    connect(closeButton, &QPushButton::clicked, this, [] { links::hideBrowserStatusBar(); });
}

void BrowserStatusBar::updateFromUiState(const UIState& state) {
    const bool shown = state.browser.panels.statusBar;
    setVisible(shown);
    if (!shown) {
        label->setText(QString()); // unlike clear(), does nothing to an empty label
        catalog_->setText(QString());
        return;
    }
    // The bar is the timer's context object, so Qt drops a pending refresh when the bar is
    // destroyed first. Publications in quick succession queue one refresh apiece; the later ones
    // rebuild the text from whatever is current by then.
    QTimer::singleShot(kRefreshDelayMs, this, [this] { refresh(); });
}

QString BrowserStatusBar::closedCatalogText() {
    return QStringLiteral("  -  The catalog could not be opened: ratings and edits are not saved");
}

void BrowserStatusBar::refresh() {
    // The workspace may have changed during the delay, so it is asked for here instead of being
    // taken from the publication.
    if (!UIStateStore::instance().isBrowserWorkspace()) {
        return;
    }
    BrowserModel& model = BrowserModel::instance();
    // The notification went by once; the bar says it for as long as it holds.
    catalog_->setText(CatalogRepository::instance().isOpen() ? QString() : closedCatalogText());
    const BrowserStatistics& statistics = model.statistics();
    if (statistics.fileCount == 0) {
        label->setText(QStringLiteral("No items"));
    } else if (statistics.selectedCount == 1 && model.selectedItems().size() == 1) {
        const std::string& item = model.selectedItems().front();
        // In project mode the selected string names a project entry and has to be turned into the
        // file's path first.
        const std::string path = model.isProjectMode() ? model.projectEntryPath(item) : item;
        label->setText(QStringLiteral("%1 (%2 MB)")
                           .arg(QString::fromStdString(fsutil::fileName(path)))
                           .arg(statistics.selectedMiB) +
                       cachedExposureFacts(path));
    } else if (statistics.selectedCount == 0) {
        label->setText(QStringLiteral("%1 items total (%2 MB)").arg(statistics.fileCount).arg(statistics.totalMiB));
    } else {
        label->setText(QStringLiteral("%1 items (%2 MB), %3 selected (%4 MB)")
                           .arg(statistics.fileCount)
                           .arg(statistics.totalMiB)
                           .arg(statistics.selectedCount)
                           .arg(statistics.selectedMiB));
    }
}

} // namespace lumivant
