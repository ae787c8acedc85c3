#pragma once
// Asks for one line of text under a label. The caller sets the title, runs it and reads text()
// when isAccepted(). GUI thread only.
#include "ui/widgets/BaseDialog.h"

#include <QString>

class QLineEdit;

namespace lumivant {

class StringEditDialog : public BaseDialog {
    Q_OBJECT
public:
    StringEditDialog(const QString& label, const QString& initialText, QWidget* parent = nullptr);

    QString text() const;

private:
    QLineEdit* edit_;
};

} // namespace lumivant
