/*
 * Pairs a list of titles with a stack of pages, where a page's row in the list is also its index
 * in the stack. addPage() keeps the two in step by appending to both, and the list's row change
 * drives the stack.
 */
#include "ui/SettingsDialog.h"

#include "ui/SettingsPages.h"
#include "ui/widgets/StyleSheet.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace lumivant {

SettingsDialog::SettingsDialog(QWidget* parent, const QString& pageTitle)
    : QDialog(parent), pageList_(new QListWidget), pageStack_(new QStackedWidget) {
    setStyleSheet(appStyleSheet());
    setProperty("tool25Body", true);
    setWindowTitle(QStringLiteral("Preferences"));
    setFixedSize(800, 600);
    auto* layout = new QHBoxLayout(this);
    pageList_->setFixedWidth(200);
    addPage(new Section_FilmProfiles(this));
    addPage(new Section_GPU);
    addPage(new Section_Maintenance);
    addPage(new Section_Hotkeys);
    addPage(new Section_SoftwareUpdate);
    addPage(new Section_Experimental);
    // Connected before the opening row is set below, so that the first selection already reaches
    // the stack.
    connect(pageList_, &QListWidget::currentRowChanged, pageStack_, &QStackedWidget::setCurrentIndex);
    int initialRow = 0;
    // The match is exact and the first one wins: the title of the third page gives row 2.
    for (int row = 0; row < pageList_->count(); ++row) {
        if (pageList_->item(row)->text() == pageTitle) {
            initialRow = row;
            break;
        }
    }
    pageList_->setCurrentRow(initialRow);
    // Both widgets were made without a parent; adding them to the dialog's layout makes the dialog
    // their owner.
    layout->addWidget(pageList_);
    layout->addWidget(pageStack_);
}

void SettingsDialog::addPage(SettingsSection* page) {
    pageList_->addItem(page->title());
    auto* container = new QWidget;
    container->setProperty("tool25Body", true);
    auto* containerLayout = new QVBoxLayout(container);
    // The container fills the scroll area; without this a short page would be spread over its
    // height.
    containerLayout->setAlignment(Qt::AlignTop);
    containerLayout->addWidget(page);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(container);
    pageStack_->addWidget(scroll);
}

} // namespace lumivant
