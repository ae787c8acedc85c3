#include "ui/Dialogs.h"

#include "ui/widgets/StyleSheet.h"

#include <QMessageBox>
#include <QPushButton>

namespace lumivant {

namespace {
void styleDialog(QMessageBox& box) {
    box.setProperty("class", "dialog");
    box.setStyleSheet(appStyleSheet());
}
} // namespace

void showErrorDialog(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Error"), QString::fromStdString(text), QMessageBox::Ok);
    styleDialog(box);
    box.exec();
}

bool askFilmProfilesUpdate() {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Film Profiles Update"),
                    QString::fromUtf8("Lumivant Film Profiles need to be updated.\n\nPlease update now or use the "
                                      "\u2018Update Film Profiles\u2019 button in the Lumivant Preferences later."));
    QPushButton* updateNow = box.addButton(QStringLiteral("Update now"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
    box.setDefaultButton(updateNow);
    styleDialog(box);
    box.exec();
    return box.clickedButton() == updateNow;
}

} // namespace lumivant
