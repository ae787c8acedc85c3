#pragma once
// A message with one "OK" button, which accepts; Return and Escape keep their dialog meaning.
// GUI thread only.
#include "ui/widgets/BaseDialog.h"

#include <QString>

namespace lumivant {

class MessageDialog : public BaseDialog {
    Q_OBJECT
public:
    explicit MessageDialog(const QString& text, QWidget* parent = nullptr);
};

} // namespace lumivant
