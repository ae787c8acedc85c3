#pragma once
// "Preferences": page titles on the left, the chosen page on the right. There is no OK or Cancel:
// each control saves its setting at once. Run it modally and destroy it afterwards. GUI thread only.
#include <QDialog>

class QListWidget;
class QStackedWidget;

namespace lumivant {

class SettingsSection;

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    // Opens on the page titled `pageTitle`; an empty or unknown title opens the first page.
    explicit SettingsDialog(QWidget* parent = nullptr, const QString& pageTitle = {});

    QListWidget* pageList() const { return pageList_; }
    QStackedWidget* pageStack() const { return pageStack_; }

private:
    void addPage(SettingsSection* page);

    QListWidget* pageList_;
    QStackedWidget* pageStack_;
};

} // namespace lumivant
