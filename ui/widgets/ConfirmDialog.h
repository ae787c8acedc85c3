#pragma once
// A message with a "No" button left of a "Yes" button (either caption replaceable). "Yes", Return
// and Enter accept; "No", Escape and closing the window reject: isAccepted() is the answer. GUI
// thread only.
#include "ui/widgets/BaseDialog.h"

#include <QString>

namespace lumivant {

class ConfirmDialog : public BaseDialog {
public:
    // An empty text keeps the caption "Yes", respectively "No".
    ConfirmDialog(const QString& message, const QString& yesText = {}, const QString& noText = {},
                  QWidget* parent = nullptr);
};

} // namespace lumivant
