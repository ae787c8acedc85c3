#include "ui/Dialogs.h"

#include "app/UIStateStore.h"
#include "ui/MessageDialog.h"
#include "ui/widgets/ChoicesDialog.h"
#include "ui/widgets/ConfirmDialog.h"

#include <QApplication>
#include <QPointer>

namespace lumivant {

namespace {

// The dialogs have no parent, so the window system would place them anywhere.
void centreOverMainWindow(QDialog& dialog) {
    const QWidget* window = UIStateStore::instance().mainWindow;
    if (window == nullptr) {
        return;
    }
    dialog.adjustSize();
    const QRect frame = window->frameGeometry();
    dialog.move(frame.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
}

void run(QDialog& dialog, const QString& title) {
    if (!title.isEmpty()) {
        dialog.setWindowTitle(title);
    }
    centreOverMainWindow(dialog);
    const QPointer<QWidget> userWasIn = QApplication::activeWindow();
    dialog.exec();
    // The window the user answered from takes the keys again. Without a window manager that hands
    // activation back (a bare X server), it would stay inactive and every hotkey typed next would
    // be lost until a click.
    if (userWasIn && userWasIn->isVisible() && !userWasIn->isActiveWindow()) {
        userWasIn->activateWindow();
    }
}

const QString kConfirmation = QStringLiteral("Confirmation");

} // namespace

void showMessageDialog(const QString& text) {
    MessageDialog dialog(text);
    run(dialog, {});
}

void showErrorDialog(const QString& text) {
    MessageDialog dialog(text);
    run(dialog, QStringLiteral("Error"));
}

bool askConfirmation(const QString& text, const QString& yesText, const QString& noText) {
    ConfirmDialog dialog(text, yesText, noText);
    run(dialog, kConfirmation);
    return dialog.isAccepted();
}

ChoiceResult askChoice(const QString& text, const std::vector<QString>& choices) {
    ChoicesDialog dialog(text, choices);
    run(dialog, kConfirmation);
    return {dialog.chosenIndex(), dialog.isAccepted(), dialog.isRejected()};
}

bool askFilmProfilesUpdate() {
    ConfirmDialog dialog(QString::fromUtf8("Lumivant Film Profiles need to be updated.\n\nPlease update now or use the "
                                           "\u2018Update Film Profiles\u2019 button in the Lumivant Preferences later."),
                         QStringLiteral("Update now"), QStringLiteral("Later"));
    run(dialog, QStringLiteral("Film Profiles Update"));
    return dialog.isAccepted();
}

} // namespace lumivant
