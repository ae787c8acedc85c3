#pragma once
// The variants workspace's toolbar: on the left the switch of the cells' caption rows (it writes
// UIState::variantsSwitch and follows it), on the right "Cancel", which leaves the workspace
// through "ck.variants.Cancel". GUI thread only.
#include "ui/BaseToolbar.h"

class QPushButton;

namespace lumivant {

class VariantsToolbar : public BaseToolbar {
    Q_OBJECT
public:
    // Between each button and its edge of the toolbar.
    static constexpr int kEdgeSpacing = 40;

    explicit VariantsToolbar(QWidget* parent = nullptr);

    QPushButton* previewButton() const { return previewButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

private:
    QPushButton* previewButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

} // namespace lumivant
