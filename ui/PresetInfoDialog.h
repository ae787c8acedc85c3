#pragma once
// Asks for a preset's name and author; neither is checked, empty texts are accepted. Read the
// texts after exec() when isAccepted(). GUI thread only.
#include "ui/widgets/BaseDialog.h"

#include <QString>

class QLineEdit;

namespace lumivant {

class PresetInfoDialog : public BaseDialog {
    Q_OBJECT
public:
    PresetInfoDialog(const QString& presetName, const QString& authorName, QWidget* parent = nullptr);

    QString presetName() const;
    QString authorName() const;

private:
    QLineEdit* presetNameEdit;
    QLineEdit* authorNameEdit;
};

} // namespace lumivant
