#pragma once
// One page of the preferences dialog: a 20-px title above the page's controls. The page reads
// the settings again each time it is shown; each control writes its value and saves at once.
// GUI thread only.
#include "app/Subject.h"

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace lumivant {

class SettingsSection : public QWidget {
    Q_OBJECT
public:
    SettingsSection();

    virtual QString title() const = 0;
    virtual void loadValues() = 0;

protected:
    void showEvent(QShowEvent* event) override;

    QLabel* titleLabel;
    QVBoxLayout* layout;
    rx::CompositeDisposable subscriptions;
};

} // namespace lumivant
